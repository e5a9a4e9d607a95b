// Developer tool: opens a PDF the way the module does and prints what the document core saw.
//   kor_pdfinfo [--decode] [--geometry] FILE
// Exit status 0 when the file opened, 1 when it could not (or on bad usage).
#include <cstdio>
#include <cstring>
#include <vector>
#include <string>

#include "fonts/page_geometry.h"
#include "pdf/document.h"
#include "pdf/open_document.h"
#include "pdf/stream_decoder.h"

using KorExtract::KorPdfDocument;

namespace {

const char kUsage[] = "usage: kor_pdfinfo [--decode] [--geometry] FILE\n";

// Object numbers that have an offset, an object-stream place or both.
std::vector<int> indexed_ids(const KorPdfDocument& doc) {
  // Builds the union of keys from both containers in one step-by-step walk, without duplicates;
  // the walk assumes both iterate in ascending key order.
  std::vector<int> ids;
  ids.reserve(doc.xref_offsets.size() + doc.objstm_entries.size());
  auto a = doc.xref_offsets.begin();
  auto b = doc.objstm_entries.begin();
  while (a != doc.xref_offsets.end() || b != doc.objstm_entries.end()) {
    // Takes from the xref side when the object-stream side is used up or holds a larger key. With
    // xref keys {1, 3} and object-stream keys {3, 5}, this pushes 1, then 3 once through the equal
    // branch, then 5.
    if (b == doc.objstm_entries.end() || (a != doc.xref_offsets.end() && a->first < b->first)) {
      ids.push_back((a++)->first);
    } else if (a == doc.xref_offsets.end() || b->first < a->first) {
      ids.push_back((b++)->first);
    } else {
      ids.push_back(a->first);
      ++a;
      ++b;
    }
  }
  return ids;
}

// The same count without building the list.
size_t count_indexed(const KorPdfDocument& doc) {
  size_t shared = 0;
  auto a = doc.xref_offsets.begin();
  auto b = doc.objstm_entries.begin();
  while (a != doc.xref_offsets.end() && b != doc.objstm_entries.end()) {
    if (a->first < b->first) {
      ++a;
    } else if (b->first < a->first) {
      ++b;
    } else {
      ++shared;
      ++a;
      ++b;
    }
  }
  // Subtracts ids present in both containers so each is counted once: with the example above, 2 +
  // 2 - 1 = 3, the same size indexed_ids would return.
  return doc.xref_offsets.size() + doc.objstm_entries.size() - shared;
}

void print_decode_totals(KorPdfDocument& doc) {
  const std::vector<int> ids = indexed_ids(doc);
  unsigned long long streams = 0, raw = 0, decoded = 0, content = 0;
  for (const int id : ids) {
    const auto obj_held = doc.read_shared_obj(id);
    const KorExtract::KorPdfObject& obj = *obj_held;
    // Objects without a stream add nothing to any of the stream totals.
    if (!obj.has_stream) continue;
    ++streams;
    raw += obj.stream.size();
    // The document is passed to decode_stream along with the stream dictionary, and only the
    // decoded size is kept.
    decoded += KorExtract::decode_stream(obj.stream, obj.dict, &doc).size();
  }
  const size_t pages = doc.count_pages();
  // Page content is summed separately from the object walk above, so the two totals are
  // independent counts.
  for (size_t i = 0; i < pages; ++i) content += doc.get_page_content(static_cast<int>(i)).size();
  std::printf("streams: %llu\nstream raw bytes: %llu\nstream decoded bytes: %llu\n", streams, raw,
              decoded);
  std::printf("page content bytes: %llu\n", content);
}

void print_geometry(KorPdfDocument& doc) {
  const size_t pages = doc.count_pages();
  for (size_t i = 0; i < pages; ++i) {
    const KorExtract::PageGeometry g = doc.get_page_geometry(static_cast<int>(i));
    // Page indexes are 0-based in the loop but printed 1-based.
    std::printf("page %zu: media [%g %g %g %g] crop [%g %g %g %g] rotate %d\n", i + 1,
                g.media_box.x0, g.media_box.y0, g.media_box.x1, g.media_box.y1, g.crop_box.x0,
                g.crop_box.y0, g.crop_box.x1, g.crop_box.y1, static_cast<int>(g.rotate));
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool decode = false, geometry = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--decode") == 0) {
      decode = true;
    } else if (std::strcmp(argv[i], "--geometry") == 0) {
      geometry = true;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fputs(kUsage, stderr);
      return 1;
    } else if (!path) {
      path = argv[i];
    } else {
      std::fputs(kUsage, stderr);
      return 1;
    }
  }
  if (!path) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  // An exception from opening, decoding or geometry ends the run with status 1, after whatever
  // lines were already printed.
  try {
    auto doc = KorPdfDocument::open(path);
    if (!doc) {
      std::fprintf(stderr, "kor_pdfinfo: cannot open %s: %s\n", path,
                   KorExtract::last_open_error().c_str());
      return 1;
    }
    std::printf("pages: %zu\nencrypted: %s\nobjects: %zu\ncatalog: %d\n", doc->count_pages(),
                doc->encrypted ? "yes" : "no", count_indexed(*doc), doc->root_id);
    if (decode) print_decode_totals(*doc);
    if (geometry) print_geometry(*doc);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kor_pdfinfo: %s: %s\n", path, e.what());
    return 1;
  }
  return 0;
}
