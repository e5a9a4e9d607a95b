// Opens arbitrary bytes as a document and reads every cross-reference section the file holds,
// on the chain from "startxref" and off it, then every definition of every number they list,
// each as its revision's reader reads it: neither crash, hang nor run out of memory.
#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "pdf/document.h"
#include "pdf/file_sections.h"
#include "pdf/object_revisions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
  KorExtract::ObjectRevisions revisions(*doc);
  const std::vector<KorExtract::XrefSection>& sections = revisions.sections().sections();
  std::set<int> nums;
  for (const KorExtract::XrefSection& s : sections) {
    for (const KorExtract::XrefSectionEntry& e : s.entries) nums.insert(e.num);
  }
  // A few revisions' views of each number: all of them would cost numbers times sections.
  const size_t views = sections.size() < 4 ? sections.size() : 4;
  for (const int num : nums) {
    for (const auto& def : revisions.definitions(num)) revisions.read(num, def);
    for (size_t s = 0; s < views; ++s) {
      for (const auto& def : revisions.definitions_in(s, num)) revisions.read(num, def, false);
    }
  }
  return 0;
}
