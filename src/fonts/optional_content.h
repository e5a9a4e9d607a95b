// Optional content: which groups the document's default configuration turns off, and which
// marked-content property names and forms of a page's resources therefore draw nothing.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <unordered_set>

namespace KorExtract {

class KorPdfDocument;

// Names (without slash) of a /Properties dictionary whose optional content is hidden.
using HiddenPropertyNames = std::unordered_set<std::string>;

// Object numbers of the optional content groups that are off in /OCProperties /D of the
// catalog: those listed in /OFF, or with /BaseState /OFF every group of /OCGs not in /ON.
std::set<int> groups_off(KorPdfDocument& doc);

// Whether the optional content object oc_id (a group, or a membership dictionary with /OCGs
// and /P) is hidden when the groups in off are off. Anything else is visible.
bool optional_content_hidden(KorPdfDocument& doc, const std::set<int>& off, int oc_id);

// The entries of the /Properties dictionary of resources that name hidden optional content;
// null when there are none.
std::shared_ptr<const HiddenPropertyNames> hidden_property_names(KorPdfDocument& doc,
                                                                 const std::string& resources,
                                                                 const std::set<int>& off);

// The same for the resources of a page.
std::shared_ptr<const HiddenPropertyNames> page_hidden_property_names(KorPdfDocument& doc,
                                                                      int page_index);

}  // namespace KorExtract
