/*
 * Writes PDF test files byte by byte and supplies the stream encoders they use. PdfBuilder appends
 * objects, streams and object streams to one buffer, recording each object's offset or its place
 * in an object stream. write_xref_table or write_xref_stream then lists the objects added since
 * the previous section, links back to it with /Prev and starts a new revision. More objects
 * followed by another section therefore make an incremental update. make_document turns the bytes
 * and those records into a KorPdfDocument without parsing.
 */
#include "support/pdf_builder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <stdexcept>
#include <tuple>

namespace korvane_test {

Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string to_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Pads the offset to 10 digits and the generation to 5: offset 9 with generation 0 gives
// "0000000009 00000 n \n", 20 bytes.
std::string xref_entry_line(size_t offset, int gen) {
  std::string digits = std::to_string(offset);
  std::string gen_digits = std::to_string(gen);
  return std::string(10 - digits.size(), '0') + digits + " " +
         std::string(5 - gen_digits.size(), '0') + gen_digits + " n \n";
}

Bytes flate_encode(const Bytes& data, int level) {
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  Bytes out(len);
  if (compress2(out.data(), &len, data.data(), static_cast<uLong>(data.size()), level) != Z_OK)
    throw std::runtime_error("compress failed");
  out.resize(len);
  return out;
}

// Deflates all of data with a sync flush and no finish, so every byte decodes but the stream has
// no final block or Adler-32 trailer. 64 spare bytes leave room for the flush marker.
Bytes flate_encode_unfinished(const Bytes& data) {
  z_stream zs{};
  if (deflateInit(&zs, Z_DEFAULT_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
  Bytes out(deflateBound(&zs, static_cast<uLong>(data.size())) + 64);
  zs.next_in = const_cast<Bytes::value_type*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  const int r = deflate(&zs, Z_SYNC_FLUSH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (r != Z_OK || zs.avail_in != 0) throw std::runtime_error("deflate failed");
  return out;
}

Bytes ascii_hex_encode(const Bytes& data) {
  static const char* hex = "0123456789ABCDEF";
  Bytes out;
  for (uint8_t b : data) {
    out.push_back(static_cast<uint8_t>(hex[b >> 4]));
    out.push_back(static_cast<uint8_t>(hex[b & 15]));
  }
  out.push_back('>');
  return out;
}

// Each group of 4 bytes is read big-endian and written as 5 base-85 digits counted from '!', with
// an all-zero full group written as 'z'. A final group of k bytes is zero-padded and only k + 1
// digits are kept, so 2 leftover bytes give 3 digits. The output ends with "~>" and has no leading
// "<~".
Bytes ascii85_encode(const Bytes& data) {
  Bytes out;
  size_t i = 0;
  while (i < data.size()) {
    size_t k = std::min<size_t>(4, data.size() - i);
    uint32_t v = 0;
    for (size_t j = 0; j < 4; ++j) v = (v << 8) | (j < k ? data[i + j] : 0);
    if (k == 4 && v == 0) {
      out.push_back('z');
    } else {
      char digits[5];
      for (int j = 4; j >= 0; --j) {
        digits[j] = static_cast<char>('!' + v % 85);
        v /= 85;
      }
      for (size_t j = 0; j < k + 1; ++j) out.push_back(static_cast<uint8_t>(digits[j]));
    }
    i += k;
  }
  out.push_back('~');
  out.push_back('>');
  return out;
}

Bytes run_length_encode(const Bytes& data) {
  Bytes out;
  size_t i = 0;
  while (i < data.size()) {
    size_t run = 1;
    while (i + run < data.size() && run < 128 && data[i + run] == data[i]) ++run;
    // Runs of 2 to 128 equal bytes become the byte 257 - run followed by the value, so a run of 3
    // gives 254.
    if (run >= 2) {
      out.push_back(static_cast<uint8_t>(257 - run));
      out.push_back(data[i]);
      i += run;
      continue;
    }
    // A literal stretch grows to 128 bytes, or until the next two bytes are equal so that a run
    // can start there. Its length byte is lit - 1, and 128 then ends the data.
    size_t lit = 1;
    while (i + lit < data.size() && lit < 128 &&
           !(i + lit + 1 < data.size() && data[i + lit] == data[i + lit + 1]))
      ++lit;
    out.push_back(static_cast<uint8_t>(lit - 1));
    out.insert(out.end(), data.begin() + i, data.begin() + i + lit);
    i += lit;
  }
  out.push_back(128);
  return out;
}

Bytes png_predict(const Bytes& data, int columns, int colors, int bpc, int type) {
  // Rows are ceil(columns × colors × bpc / 8) bytes, each prefixed by the type byte. Type 1
  // subtracts the byte bpp to the left, type 2 the byte above, and any other type nothing. One
  // 8-bit colour over 7 columns gives 7-byte rows and bpp 1.
  size_t row = (static_cast<size_t>(columns) * colors * bpc + 7) / 8;
  size_t bpp = std::max<size_t>(1, static_cast<size_t>(colors) * bpc / 8);
  Bytes out;
  Bytes prev(row, 0);
  for (size_t at = 0; at < data.size(); at += row) {
    size_t n = std::min(row, data.size() - at);
    out.push_back(static_cast<uint8_t>(type));
    for (size_t i = 0; i < n; ++i) {
      uint8_t cur = data[at + i];
      uint8_t ref = 0;
      if (type == 1) ref = i >= bpp ? data[at + i - bpp] : 0;
      if (type == 2) ref = prev[i];
      out.push_back(static_cast<uint8_t>(cur - ref));
    }
    std::fill(prev.begin(), prev.end(), 0);
    std::copy(data.begin() + at, data.begin() + at + n, prev.begin());
  }
  return out;
}

PdfBuilder::PdfBuilder(const std::string& header) : out_(to_bytes(header)) {}

// The offset is where the object header starts. The number joins this revision's list and raises
// the highest number, which sets /Size.
void PdfBuilder::note_object(int num) {
  offsets_[num] = out_.size();
  revision_objects_.push_back(num);
  max_num_ = std::max(max_num_, num);
}

int PdfBuilder::next_free_number() const { return max_num_ + 1; }

void PdfBuilder::add_raw(const std::string& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }
void PdfBuilder::add_raw(const Bytes& bytes) { out_.insert(out_.end(), bytes.begin(), bytes.end()); }

void PdfBuilder::add_object(int num, const std::string& body, int gen) {
  note_object(num);
  add_raw(std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n");
}

void PdfBuilder::add_stream(int num, const std::string& dict_entries, const Bytes& data,
                            const StreamOptions& opts) {
  std::string length;
  int length_obj = 0;
  // Indirect takes the given number, or one above both the highest number so far and num, and
  // writes that length object right after the stream. Missing leaves /Length out, and Wrong writes
  // wrong_length.
  switch (opts.length) {
    case LengthKind::Direct:
      length = " /Length " + std::to_string(data.size());
      break;
    case LengthKind::Indirect:
      length_obj = opts.length_obj > 0 ? opts.length_obj : std::max(max_num_, num) + 1;
      length = " /Length " + std::to_string(length_obj) + " 0 R";
      break;
    case LengthKind::Missing:
      break;
    case LengthKind::Wrong:
      length = " /Length " + std::to_string(opts.wrong_length);
      break;
  }
  std::string dict = "<< " + dict_entries + length + " >>";
  note_object(num);
  // after_keyword and before_end are inserted around the data as given, so they control the line
  // ends next to it. The generation is always 0.
  add_raw(std::to_string(num) + " 0 obj\n" + dict + "\nstream" + opts.after_keyword);
  add_raw(data);
  add_raw(opts.before_end + "endstream\nendobj\n");
  if (length_obj > 0) add_object(length_obj, std::to_string(data.size()));
}

void PdfBuilder::add_object_stream(int num, const std::vector<PackedObject>& objects,
                                   const ObjStmOptions& opts) {
  std::string header, body;
  // The header lists each number with its offset from the start of the body, and each object's
  // text ends with a newline. Objects 5 "(a)" and 6 "1" give the header "5 0 6 4 \n" and /First 9.
  for (size_t i = 0; i < objects.size(); ++i) {
    header += std::to_string(objects[i].num) + " " + std::to_string(body.size()) + " ";
    body += objects[i].text + "\n";
  }
  header += "\n";
  int n = opts.n_override >= 0 ? opts.n_override : static_cast<int>(objects.size());
  int first = opts.first_override >= 0 ? opts.first_override : static_cast<int>(header.size());
  Bytes data = to_bytes(header + body);
  std::string dict = "/Type /ObjStm /N " + std::to_string(n) + " /First " + std::to_string(first);
  if (opts.flate) {
    data = flate_encode(data);
    dict += " /Filter /FlateDecode";
  }
  if (!opts.extra_dict.empty()) dict += " " + opts.extra_dict;
  // Packed objects get their stream and index instead of an offset, and still raise the highest
  // number; the stream itself is noted by add_stream.
  for (size_t i = 0; i < objects.size(); ++i) {
    packed_[objects[i].num] = {num, static_cast<int>(i)};
    revision_packed_[objects[i].num] = {num, static_cast<int>(i)};
    max_num_ = std::max(max_num_, objects[i].num);
  }
  add_stream(num, dict, data);
}

// Only objects added since the last section are included, each at its recorded offset unless
// offset_overrides_ gives another.
std::map<int, uint64_t> PdfBuilder::revision_offsets() const {
  std::map<int, uint64_t> r;
  for (int num : revision_objects_) {
    auto o = offset_overrides_.find(num);
    r[num] = o != offset_overrides_.end() ? o->second : offsets_.at(num);
  }
  return r;
}

void PdfBuilder::write_xref_table(const std::string& extra_trailer) {
  std::map<int, uint64_t> entries = revision_offsets();
  uint64_t xref_at = out_.size();
  std::string text = "xref\n";
  // last_xref_ stays 0 until a section is written, so only the first section lists the free head
  // entry 0.
  bool first_revision = last_xref_ == 0;
  if (first_revision) entries.emplace(0, 0);
  auto it = entries.begin();
  while (it != entries.end()) {
    auto run_end = it;
    int count = 0;
    while (run_end != entries.end() && run_end->first == static_cast<long long>(it->first) + count) ++run_end, ++count;
    text += std::to_string(it->first) + " " + std::to_string(count) + "\n";
    for (auto e = it; e != run_end; ++e) {
      char line[32];
      if (e->first == 0) {
        std::snprintf(line, sizeof line, "0000000000 65535 f\r\n");
      } else {
        std::snprintf(line, sizeof line, "%010llu 00000 n\r\n",
                      static_cast<unsigned long long>(e->second));
      }
      text += line;
    }
    it = run_end;
  }
  // /Size counts every number used so far, across revisions. Objects packed in object streams get
  // no row in a classic table.
  text += "trailer\n<< /Size " + std::to_string(static_cast<long long>(max_num_) + 1);
  if (root_ > 0) text += " /Root " + std::to_string(root_) + " 0 R";
  if (!first_revision) text += " /Prev " + std::to_string(last_xref_);
  if (!extra_trailer.empty()) text += " " + extra_trailer;
  text += " >>\nstartxref\n" + std::to_string(xref_at) + "\n%%EOF\n";
  add_raw(text);
  last_xref_ = xref_at;
  revision_objects_.clear();
  revision_packed_.clear();
  offset_overrides_.clear();
}

void PdfBuilder::write_xref_stream(int num, const XrefStreamOptions& opts) {
  bool first_revision = last_xref_ == 0;
  uint64_t xref_at = out_.size();
  max_num_ = std::max(max_num_, num);
  // type, field 2, field 3 per object number.
  std::map<int, std::tuple<uint64_t, uint64_t, uint64_t>> rows;
  // Type 1 rows come from the offsets, then the stream itself when list_self is set. Its header
  // starts at xref_at because add_stream writes it next.
  for (auto& [n, off] : revision_offsets()) rows[n] = {1, off, 0};
  if (opts.list_self) rows[num] = {1, xref_at, 0};
  // Packed rows are type 2 with stream number and index, and they replace a type 1 row for the
  // same number.
  for (auto& [n, place] : revision_packed_)
    rows[n] = {2, static_cast<uint64_t>(place.first), static_cast<uint64_t>(place.second)};
  if (first_revision) rows.emplace(0, std::make_tuple(0, 0, 0));
  // Without /Index the rows must run from 0 to the highest number, so every gap gets a zero row;
  // emplace keeps rows already set.
  if (!opts.write_index) {
    for (int n = 0; n <= max_num_; ++n) rows.emplace(n, std::make_tuple(0, 0, 0));
  }

  Bytes table;
  // Writes v big-endian in width bytes. Bytes above the eighth are 0, because shifting a 64-bit
  // value by 64 or more is undefined. A width of 0 or less writes nothing, so a missing width
  // drops that field from every row.
  auto put = [&table](uint64_t v, int width) {
    for (int i = width - 1; i >= 0; --i)
      table.push_back(static_cast<uint8_t>(i >= 8 ? 0 : (v >> (8 * i)) & 0xFF));
  };
  std::string index;
  auto it = rows.begin();
  while (it != rows.end()) {
    auto run_end = it;
    int count = 0;
    while (run_end != rows.end() && run_end->first == it->first + count) ++run_end, ++count;
    if (!index.empty()) index += ' ';
    index += std::to_string(it->first);
    index += ' ';
    index += std::to_string(count);
    for (auto e = it; e != run_end; ++e) {
      auto [t, f2, f3] = e->second;
      put(t, opts.widths.size() > 0 ? opts.widths[0] : 0);
      put(f2, opts.widths.size() > 1 ? opts.widths[1] : 0);
      put(f3, opts.widths.size() > 2 ? opts.widths[2] : 0);
    }
    it = run_end;
  }

  int row_width = 0;
  std::string w;
  for (int x : opts.widths) {
    // Negative widths add nothing to the row width but are still written into /W as given.
    row_width += std::max(0, x);
    if (!w.empty()) w += ' ';
    w += std::to_string(x);
  }
  std::string dict = "/Type /XRef /Size " + std::to_string(max_num_ + 1) + " /W [" + w + "]";
  if (opts.write_index) dict += " /Index [" + index + "]";
  if (root_ > 0) dict += " /Root " + std::to_string(root_) + " 0 R";
  if (!first_revision) dict += " /Prev " + std::to_string(last_xref_);
  if (opts.flate) {
    // Predictor 12 applies the PNG Up filter to rows of row_width columns, matching png_predict
    // type 2 with one 8-bit component.
    if (opts.png_up) {
      table = png_predict(table, row_width, 1, 8, 2);
      dict += " /DecodeParms << /Predictor 12 /Columns " + std::to_string(row_width) + " >>";
    }
    table = opts.unfinished ? flate_encode_unfinished(table) : flate_encode(table);
    dict += " /Filter /FlateDecode";
  }
  if (!opts.extra_dict.empty()) dict += " " + opts.extra_dict;
  add_stream(num, dict, table);
  add_raw("startxref\n" + std::to_string(xref_at) + "\n%%EOF\n");
  last_xref_ = xref_at;
  revision_objects_.clear();
  revision_packed_.clear();
  offset_overrides_.clear();
}

// Only shrinks the buffer; recorded offsets are left as they were.
void PdfBuilder::truncate_to(size_t n) {
  if (n < out_.size()) out_.resize(n);
}

// Removes n bytes from the end, or everything when n exceeds the size.
void PdfBuilder::drop_tail(size_t n) { out_.resize(n < out_.size() ? out_.size() - n : 0); }

std::shared_ptr<KorExtract::KorPdfDocument> make_document(
    const Bytes& bytes, const std::map<int, uint64_t>& offsets,
    const std::map<int, std::pair<int, int>>& packed) {
  auto doc = std::make_shared<KorExtract::KorPdfDocument>();
  doc->owned = bytes;
  // data points into owned, so owned must not change after this; an empty buffer gives a null
  // pointer.
  doc->data = doc->owned.empty() ? nullptr : doc->owned.data();
  doc->size = doc->owned.size();
  doc->xref_offsets = offsets;
  // As opening leaves a file whose chain it read whole; a test of damage says otherwise.
  doc->xref_chain_sound = true;
  for (auto& [num, place] : packed)
    doc->objstm_entries[num] = KorExtract::KorPdfDocument::ObjStreamEntry{place.first, place.second};
  return doc;
}

std::shared_ptr<KorExtract::KorPdfDocument> make_document(const PdfBuilder& b) {
  auto doc = make_document(b.bytes(), b.offsets(), b.packed());
  doc->root_id = b.root();
  return doc;
}

// A 200 × 100 page whose content stream is stored uncompressed.
Bytes one_page_pdf(const std::string& content) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes(content));
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

Bytes page_tree_pdf(const std::string& root,
                    const std::vector<std::pair<int, std::string>>& objects) {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  // The caller's text becomes object 2, the page tree that the catalog points to.
  b.add_object(2, root);
  for (const auto& [num, text] : objects) b.add_object(num, text);
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

}  // namespace korvane_test
