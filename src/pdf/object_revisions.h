// Where every revision of a file defines an object, as its cross-reference data says: an
// update that replaces an object leaves the earlier definitions in the file.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace KorExtract {

class KorPdfDocument;

// For each number of nums, the offsets (ascending, no repeats) of its definitions in the
// file: every in-use entry of the classic tables and cross-reference streams reached from the
// last "startxref" through /XRefStm and /Prev, and the place the document reads the object
// from (the repair scan's, when the tables were rebuilt). Only offsets where the object's own
// header stands are given; numbers with none are left out. The file's bytes are never searched
// for headers.
std::map<int, std::vector<uint64_t>> object_definition_offsets(KorPdfDocument& doc,
                                                               const std::set<int>& nums);

}  // namespace KorExtract
