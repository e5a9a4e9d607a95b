// Byte-exact PDF files for tests, built in memory without any outside producer.
//
//   korvane_test::PdfBuilder b;
//   b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
//   b.add_stream(4, "/Filter /FlateDecode", korvane_test::flate_encode(bytes("BT ET")));
//   b.set_root(1);
//   b.write_xref_table();                       // or write_xref_stream(9)
//   auto doc = korvane_test::make_document(b);  // offsets filled, no opening step
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/document.h"

namespace korvane_test {

using Bytes = std::vector<uint8_t>;

Bytes to_bytes(const std::string& s);
std::string to_string(const Bytes& b);
// One in-use entry of a classic cross-reference section as the incremental writers print it.
std::string xref_entry_line(size_t offset, int gen = 0);

// Encoders for filter chains. Each produces what the matching decoder reads back.
// zlib wrapper in one call of zlib, at its default level unless level says otherwise.
Bytes flate_encode(const Bytes& data, int level = -1);
// The same data flushed but never finished, as some producers leave it: every byte is there,
// the final block is not.
Bytes flate_encode_unfinished(const Bytes& data);
Bytes ascii_hex_encode(const Bytes& data);           // ends with ">"
Bytes ascii85_encode(const Bytes& data);             // "z" for zero groups, ends with "~>"
Bytes run_length_encode(const Bytes& data);          // literal and repeat runs, ends with 128
// PNG predictor rows: every row gets the filter-type byte (1 Sub, 2 Up; 0 None) in front.
Bytes png_predict(const Bytes& data, int columns, int colors = 1, int bpc = 8, int type = 2);

// How a stream's /Length is written.
enum class LengthKind {
  Direct,    // /Length <exact>
  Indirect,  // /Length N 0 R, with object N holding the exact length
  Missing,   // no /Length key
  Wrong,     // /Length <StreamOptions::wrong_length>, written as given
};

struct StreamOptions {
  LengthKind length = LengthKind::Direct;
  long long wrong_length = 0;       // for LengthKind::Wrong
  int length_obj = 0;               // for LengthKind::Indirect; 0 picks the next free number
  std::string after_keyword = "\n"; // bytes between "stream" and the data
  std::string before_end = "\n";    // bytes between the data and "endstream"
};

// One object to be stored in an object stream.
struct PackedObject {
  int num;
  std::string text;
};

struct ObjStmOptions {
  bool flate = false;
  int n_override = -1;      // write this /N instead of the pair count
  int first_override = -1;  // write this /First instead of the header length
  std::string extra_dict;   // further dictionary entries, written as given
};

struct XrefStreamOptions {
  std::vector<int> widths = {1, 4, 2};  // /W
  bool flate = false;
  bool png_up = false;     // with flate: rows through the PNG Up predictor (/Predictor 12)
  bool write_index = true; // /Index with the subsections; else only /Size
  bool list_self = true;   // a row for the stream's own object (/Index may leave it out)
  bool unfinished = false; // with flate: the data lacks its final block
  std::string extra_dict;
};

class PdfBuilder {
 public:
  explicit PdfBuilder(const std::string& header = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");

  // "num gen obj\n<body>\nendobj\n"; records the header's offset.
  void add_object(int num, const std::string& body, int gen = 0);
  // "<< <dict_entries> /Length ... >>\nstream<eol>data<eol>endstream" as one object.
  void add_stream(int num, const std::string& dict_entries, const Bytes& data,
                  const StreamOptions& opts = {});
  // An object stream holding the given objects (pairs header, /N, /First).
  void add_object_stream(int num, const std::vector<PackedObject>& objects,
                         const ObjStmOptions& opts = {});
  // Bytes written as given (garbage, comments, hand-made objects).
  void add_raw(const std::string& bytes);
  void add_raw(const Bytes& bytes);

  void set_root(int num) { root_ = num; }
  int root() const { return root_; }
  // Write this offset for the object in the next cross-reference section (a wrong offset).
  void override_offset(int num, uint64_t offset) { offset_overrides_[num] = offset; }

  // Classic "xref" section for the objects of this revision, then the trailer (with /Prev
  // after the first revision), "startxref" and "%%EOF". Starts a new revision.
  void write_xref_table(const std::string& extra_trailer = "");
  // A cross-reference stream as object num, listing this revision's objects (type 1) and the
  // objects packed into object streams (type 2). Starts a new revision.
  void write_xref_stream(int num, const XrefStreamOptions& opts = {});

  // Damage: keep only the first n bytes / drop the last n bytes.
  void truncate_to(size_t n);
  void drop_tail(size_t n);

  const Bytes& bytes() const { return out_; }
  size_t size() const { return out_.size(); }
  // Header offsets of every object written (the newest wins), as xref_offsets wants them.
  const std::map<int, uint64_t>& offsets() const { return offsets_; }
  // Objects packed into object streams: number to (stream number, index).
  const std::map<int, std::pair<int, int>>& packed() const { return packed_; }
  // Offset of the last cross-reference section written, or 0.
  uint64_t last_xref_offset() const { return last_xref_; }
  int next_free_number() const;

 private:
  void note_object(int num);
  std::map<int, uint64_t> revision_offsets() const;

  Bytes out_;
  std::map<int, uint64_t> offsets_;
  std::vector<int> revision_objects_;
  std::map<int, std::pair<int, int>> packed_;
  std::map<int, std::pair<int, int>> revision_packed_;
  std::map<int, uint64_t> offset_overrides_;
  int root_ = 0;
  uint64_t last_xref_ = 0;
  int max_num_ = 0;
};

// A document over a copy of bytes with the given offsets and object-stream places, made
// without the opening step (no cross-reference reading, no page list); its chain counts as
// sound, as opening finds that of a file the builder wrote.
std::shared_ptr<KorExtract::KorPdfDocument> make_document(
    const Bytes& bytes, const std::map<int, uint64_t>& offsets,
    const std::map<int, std::pair<int, int>>& packed = {});
// The same for what the builder wrote, with its recorded offsets and root.
std::shared_ptr<KorExtract::KorPdfDocument> make_document(const PdfBuilder& b);

// A file of one 200 x 100 page whose content stream is content.
Bytes one_page_pdf(const std::string& content);

// A file whose catalog (object 1) names object 2, the text root, as its /Pages, with the
// further objects given (number and text).
Bytes page_tree_pdf(const std::string& root,
                    const std::vector<std::pair<int, std::string>>& objects);

}  // namespace korvane_test
