// Colour-space descriptions (names, references, arrays) to KorColorSpaceDef values: the
// entries of a /ColorSpace resource dictionary and the operands of cs and CS.
#pragma once

#include <map>
#include <string>

#include "fonts/color_space_def.h"

namespace KorExtract {

class KorPdfDocument;

// The space of a family name without slash, or family 0.
KorColorSpaceDef color_space_family_from_name(const std::string& name);

// One description: a name (a family or an entry of entries), "N G R" or an array. entries is
// the /ColorSpace dictionary being read, so that one entry may name another. Top call: depth 0.
KorColorSpaceDef parse_color_space(const std::string& text, KorPdfDocument* doc,
                                   const std::map<std::string, std::string>& entries, int depth);

// The space object id holds: an ICC profile stream, or a body that is a description.
KorColorSpaceDef load_color_space_object(int id, KorPdfDocument* doc,
                                         const std::map<std::string, std::string>& entries,
                                         int depth);

// Every entry of a /ColorSpace dictionary into out, replacing entries of the same name.
void build_color_space_map(KorPdfDocument* doc, const std::string& dict_text,
                           PageColorSpaceMap& out);

// The space a cs or CS operand selects: a family name first, then a resource; else current.
KorColorSpaceDef resolve_color_space(const std::string& name,
                                     const PageColorSpaceMap& colour_spaces,
                                     const KorColorSpaceDef& current);

}  // namespace KorExtract
