/*
 * Builds the hostile PDF files as byte vectors, each from a count, so the same shape serves small
 * tests and full-size files. Most builders go through Writer, which appends objects in order,
 * remembers where each one starts and ends with a classic xref table and trailer built from those
 * offsets. finish must come last, because it appends to the same text. Two builders write their
 * cross-reference stream or headers by hand instead. spaces_deflated and put_be supply the
 * compressed padding and the big-endian table fields.
 */
#include "support/hostile_pdfs.h"

#include <cstdio>
#include <map>

#include <zlib.h>

namespace korvane_test {

namespace {

// Objects appended in order, then a classic table over them and a trailer naming the root.
class Writer {
 public:
  // The header is 9 bytes, so the first object always starts at offset 9.
  Writer() { text_ = "%PDF-1.7\n"; }
  // The offset is taken before the header line, because an xref row points at the "num 0 obj"
  // text. Writing a number twice keeps only the later offset.
  void object(size_t num, const std::string& body) {
    offsets_[num] = text_.size();
    text_ += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  // /Length is the size of data exactly as given, placed after the caller's entries.
  void stream(size_t num, const std::string& dict_entries, const Bytes& data) {
    offsets_[num] = text_.size();
    text_ += std::to_string(num) + " 0 obj\n<< " + dict_entries + " /Length " +
             std::to_string(data.size()) + " >>\nstream\n";
    text_.append(data.begin(), data.end());
    text_ += "\nendstream\nendobj\n";
  }
  // Raw text is not recorded in offsets_, so objects written this way need their offsets passed to
  // finish through extra.
  void raw(const std::string& s) { text_ += s; }
  Bytes text() const { return to_bytes(text_); }
  // Throws std::out_of_range for a number that was never written with object or stream.
  size_t offset_of(size_t num) const { return offsets_.at(num); }
  size_t size() const { return text_.size(); }
  // The table lists the objects written, plus `extra` further rows.
  Bytes finish(size_t root, const std::map<size_t, size_t>& extra = {}) {
    std::map<size_t, size_t> rows = offsets_;
    // Written objects win: emplace leaves an existing row alone, so an extra entry for a number
    // already written is dropped.
    for (const auto& [num, offset] : extra) rows.emplace(num, offset);
    const size_t xref = text_.size();
    // The table is one subsection from 0 to the highest number. For objects 1 to 4 plus an extra
    // row 7, count is 8 and numbers 5 and 6 get free rows.
    const size_t count = rows.empty() ? 1 : rows.rbegin()->first + 1;
    text_ += "xref\n0 " + std::to_string(count) + "\n0000000000 65535 f \n";
    size_t next = 1;
    for (const auto& [num, offset] : rows) {
      // Numbers below num that have no row are listed as free, so each row keeps its place in the
      // subsection.
      for (; next < num; ++next) text_ += "0000000000 65535 f \n";
      char line[24];
      // A ten-digit zero-padded offset, generation 0 and type n make 20 characters, which fit the
      // 24-byte buffer along with the terminator.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      text_ += line;
      next = num + 1;
    }
    text_ += "trailer\n<< /Size " + std::to_string(count) + " /Root " + std::to_string(root) +
             " 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return to_bytes(text_);
  }

 private:
  std::string text_;
  std::map<size_t, size_t> offsets_;
};

// Catalog 1, page-tree root 2 and one empty page 3.
void write_one_page_tree(Writer& w) {
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  w.object(3, "<< /Type /Page /Parent 2 0 R >>");
}

std::string ref(size_t num) { return std::to_string(num) + " 0 R"; }

// The prefix, then n spaces, deflated: at the best level a thousandfold, at level 1 (for streams
// built by the thousand) a few hundredfold but far faster.
Bytes spaces_deflated(size_t n, const std::string& prefix, int level = 9) {
  Bytes plain = to_bytes(prefix);
  plain.resize(prefix.size() + n, ' ');
  // compressBound gives the most deflate can need for this input, so a single compress2 call fits;
  // the vector is then cut to the size actually written.
  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  Bytes out(size);
  // On failure this returns an empty vector instead of throwing.
  if (compress2(out.data(), &size, plain.data(), static_cast<uLong>(plain.size()), level) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

void put_be(Bytes& out, uint64_t value, int width) {
  // Writes the low width bytes of value, most significant first: value 9 at width 4 gives 00 00 00
  // 09.
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// Written by hand with no classic table. The only cross-reference data is stream object 3, whose
// offset startxref gives.
Bytes hostile_xref_stream_entries(size_t entries) {
  std::string text = "%PDF-1.7\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  text += "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n";
  // Every row: type 1, offset 9 (object 1), generation 0.
  Bytes rows;
  // Each row is seven bytes, one field for each /W width of 1, 4 and 2. The full 16 Mi entries
  // make 112 MiB of rows before deflating.
  rows.reserve(entries * 7);
  for (size_t i = 0; i < entries; ++i) {
    // Offset 9 is object 1 because the header before it is 9 bytes.
    const uint8_t row[7] = {1, 0, 0, 0, 9, 0, 0};
    rows.insert(rows.end(), row, row + 7);
  }
  const Bytes data = flate_encode(rows);
  const size_t xref = text.size();
  // With no /Index, the rows stand for objects 0 through entries - 1, and every one of them,
  // object 0 and object 3 included, points at offset 9.
  text += "3 0 obj\n<< /Type /XRef /Size " + std::to_string(entries) +
          " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(data.size()) +
          " >>\nstream\n";
  text.append(data.begin(), data.end());
  text += "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return to_bytes(text);
}

Bytes hostile_shared_offset(size_t entries, size_t object_bytes) {
  Writer w;
  write_one_page_tree(w);
  // Object 4 is a literal string of object_bytes letters, so every read at its offset parses that
  // much text.
  w.object(4, "(" + std::string(object_bytes, 'x') + ")");
  std::map<size_t, size_t> extra;
  // Numbers 5 to entries + 4 all get object 4's offset, where the header still reads "4 0 obj".
  for (size_t i = 0; i < entries; ++i) extra[5 + i] = w.offset_of(4);
  return w.finish(1, extra);
}

Bytes hostile_many_headers(size_t headers) {
  std::string text = "%PDF-1.7\n";
  // 16 bytes per header covers the longest line at full size, "1300000 0 obj 0\n".
  text.reserve(headers * 16);
  // No table, trailer or startxref follows, so the objects can only be found by scanning the
  // bytes.
  for (size_t i = 1; i <= headers; ++i) text += std::to_string(i) + " 0 obj 0\n";
  return to_bytes(text);
}

Bytes hostile_inflating_object_streams(size_t streams, size_t decoded_bytes) {
  Writer w;
  write_one_page_tree(w);
  for (size_t i = 0; i < streams; ++i) {
    // Object streams take the even numbers from 10 upward, and each holds the odd number after it,
    // so stream 10 holds object 11.
    const size_t num = 10 + 2 * i;
    // The header pair is the object's number and offset 0, and /First is its length, so the body
    // begins right after it: for stream 10, the header "11 0 " gives /First 5.
    const std::string header = std::to_string(num + 1) + " 0 ";
    // The body is "(a)" followed by decoded_bytes spaces, deflated at level 1 because the full
    // size builds 1000 streams of 3 MiB each.
    w.stream(num,
             "/Type /ObjStm /N 1 /First " + std::to_string(header.size()) +
                 " /Filter /FlateDecode",
             spaces_deflated(decoded_bytes, header + "(a)", 1));
  }
  // A cross-reference stream: every object stream at its offset, its one object inside it.
  const size_t size = 10 + 2 * streams;
  Bytes rows;
  // Rows for objects 0 to size - 1 use /W [1 4 2]. For one stream, size is 12: objects 1 to 3 and
  // 10 are type 1, object 11 is type 2, and objects 0 and 4 to 9 get all-zero free rows.
  for (size_t num = 0; num < size; ++num) {
    if ((num >= 1 && num <= 3) || (num >= 10 && num % 2 == 0)) {
      rows.push_back(1);
      put_be(rows, w.offset_of(num), 4);
      put_be(rows, 0, 2);
    } else if (num >= 10) {
      rows.push_back(2);
      // Type 2 names the holding stream num - 1 and index 0, its only object.
      put_be(rows, num - 1, 4);
      put_be(rows, 0, 2);
    } else {
      rows.insert(rows.end(), 7, 0);
    }
  }
  // The xref stream's own number is size, one past its /Size, so it has no row. Its table is
  // written uncompressed.
  const size_t xref = w.size();
  w.raw(std::to_string(size) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(size) +
        " /W [1 4 2] /Root 1 0 R /Length " + std::to_string(rows.size()) + " >>\nstream\n" +
        to_string(rows) + "\nendstream\nendobj\nstartxref\n" + std::to_string(xref) +
        "\n%%EOF\n");
  return w.text();
}

// Every page's /Contents is the one stream 3, so decoding per page repeats the inflation; the full
// size is 1000 pages over 256 MiB.
Bytes hostile_shared_content(size_t pages, size_t decoded_bytes) {
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (size_t i = 0; i < pages; ++i) kids += ref(10 + i) + " ";
  w.object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  w.stream(3, "/Filter /FlateDecode", spaces_deflated(decoded_bytes, "BT (a) Tj ET\n"));
  for (size_t i = 0; i < pages; ++i)
    w.object(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 3 0 R >>");
  return w.finish(1);
}

Bytes hostile_many_contents(size_t streams, size_t decoded_bytes) {
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  std::string contents;
  for (size_t i = 0; i < streams; ++i) contents += ref(10 + i) + " ";
  w.object(3, "<< /Type /Page /Parent 2 0 R /Contents [" + contents + "] >>");
  // The data is deflated once and the same bytes are written streams times. The full size asks for
  // 76 × 256 MiB, 19 GiB, decoded for one page.
  const Bytes data = spaces_deflated(decoded_bytes, "BT (a) Tj ET\n");
  for (size_t i = 0; i < streams; ++i) w.stream(10 + i, "/Filter /FlateDecode", data);
  return w.finish(1);
}

// The catalog makes node 10 the root. Every node's /Kids is the indirect array 2, which lists all
// nodes including that node itself, so a walk that does not stop at repeats keeps going. No node
// carries /Count or /Parent.
Bytes hostile_shared_kids(size_t nodes) {
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
  std::string all;
  for (size_t i = 0; i < nodes; ++i) all += ref(10 + i) + " ";
  w.object(2, "[" + all + "]");
  for (size_t i = 0; i < nodes; ++i) w.object(10 + i, "<< /Type /Pages /Kids 2 0 R >>");
  return w.finish(1);
}

Bytes hostile_flat_tree(size_t kids, bool same_page) {
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string list;
  // With same_page each entry is "10 0 R", 7 bytes, so the million-kid full size makes a 7 MB
  // /Kids for a single page object.
  for (size_t i = 0; i < kids; ++i) list += ref(same_page ? 10 : 10 + i) + " ";
  // The parent's large /Kids comes before the inherited values, as producers write it.
  w.object(2, "<< /Type /Pages /Kids [" + list + "] /Count " + std::to_string(kids) +
                  " /MediaBox [0 0 612 792] /Rotate 90 >>");
  // Only the distinct pages are written, yet /Count still states kids.
  const size_t pages = same_page ? 1 : kids;
  for (size_t i = 0; i < pages; ++i) w.object(10 + i, "<< /Type /Page /Parent 2 0 R >>");
  return w.finish(1);
}

Bytes hostile_parent_chain(size_t depth) {
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 10 0 R >>");
  // Nodes take 10 to 10 + depth - 1 and the page takes the next number. For depth 3: nodes 10, 11
  // and 12, and page 13 whose parent is 12.
  const size_t page = 10 + depth;
  for (size_t i = 0; i < depth; ++i) {
    const size_t num = 10 + i;
    std::string dict = "<< /Type /Pages /Kids [" + ref(num + 1) + "] /Count 1";
    if (i > 0) dict += " /Parent " + ref(num - 1);
    // Only node 10, the root, has a /MediaBox and no /Parent, so the page's box is inherited from
    // depth levels up.
    if (i == 0) dict += " /MediaBox [0 0 100 100]";
    w.object(num, dict + " >>");
  }
  w.object(page, "<< /Type /Page /Parent " + ref(page - 1) + " >>");
  return w.finish(1);
}

Bytes hostile_bad_lengths(size_t objects) {
  Writer w;
  w.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  w.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  std::map<size_t, size_t> extra;
  for (size_t i = 0; i < objects; ++i) {
    const size_t num = 10 + i;
    // Offsets are recorded by hand, because raw writes bypass the Writer's own table.
    extra[num] = w.size();
    // Each stream has 6 data bytes against a /Length of 999999999, and the next object header
    // follows at once.
    w.raw(std::to_string(num) + " 0 obj\n<< /Length 999999999 >>\nstream\nBT ET\n");
  }
  return w.finish(1, extra);
}

// Each call builds every file in full, so all thirteen are held in memory together.
std::vector<HostilePdf> hostile_pdfs_full_size() {
  return {
      {"xref_stream_entries", hostile_xref_stream_entries(size_t(16) << 20)},
      {"shared_offset", hostile_shared_offset(200000, size_t(1) << 20)},
      {"many_headers", hostile_many_headers(1300000)},
      {"inflating_object_streams", hostile_inflating_object_streams(1000, size_t(3) << 20)},
      {"shared_content", hostile_shared_content(1000, size_t(256) << 20)},
      {"many_contents", hostile_many_contents(76, size_t(256) << 20)},
      {"shared_kids", hostile_shared_kids(200000)},
      {"shared_kids_20000", hostile_shared_kids(20000)},
      {"flat_tree", hostile_flat_tree(20000, false)},
      {"flat_tree_same_page", hostile_flat_tree(100000, true)},
      {"flat_tree_million_kids", hostile_flat_tree(1000000, true)},
      {"parent_chain", hostile_parent_chain(100000)},
      {"bad_lengths", hostile_bad_lengths(50000)},
  };
}

}  // namespace korvane_test
