// The predefined CMaps compiled into the module, served as code-to-Unicode maps.
#pragma once

#include <string>

#include "cmap/builtin_cmap.h"
#include "cmap/code_to_unicode_map.h"

namespace KorExtract {

// The map of the built-in CMap of exactly that name (case-sensitive, no "/"), converted once per
// process; an empty map for any other name. The reference stays valid and unchanged for the life
// of the process; callers copy from it and never modify it.
const CodeToUnicodeMap& load_system_unicode_cmap_by_name(const std::string& name);

// The CID-to-Unicode map of a character collection given as "Registry-Ordering" (Adobe-CNS1,
// Adobe-GB1, Adobe-Japan1 or Adobe-Japan2, Adobe-Korea1); an empty map otherwise.
const CodeToUnicodeMap& load_collection_unicode_cmap(const std::string& registry_ordering);

// A record's own entries as a map (its usecmap base is not consulted).
CodeToUnicodeMap convert_builtin_cmap(const BuiltinCMap& cmap);

}  // namespace KorExtract
