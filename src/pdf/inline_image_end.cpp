#include "pdf/inline_image_end.h"

#include <string_view>

#include "pdf/byte_classes.h"
#include "pdf/content_stream_lexer.h"
#include "pdf/inflate.h"
#include "pdf/limits.h"
#include "pdf/number_readers.h"
#include "pdf/pdf_values.h"

namespace KorExtract {
namespace {

enum class FirstFilter { kNone, kAsciiHex, kAscii85, kFlate, kRunLength, kOther };

FirstFilter filter_named(std::string_view raw) {
  if (pdf_name_is(raw, "AHx") || pdf_name_is(raw, "ASCIIHexDecode")) return FirstFilter::kAsciiHex;
  if (pdf_name_is(raw, "A85") || pdf_name_is(raw, "ASCII85Decode")) return FirstFilter::kAscii85;
  if (pdf_name_is(raw, "Fl") || pdf_name_is(raw, "FlateDecode")) return FirstFilter::kFlate;
  if (pdf_name_is(raw, "RL") || pdf_name_is(raw, "RunLengthDecode")) return FirstFilter::kRunLength;
  return FirstFilter::kOther;
}

// Components of a device space or an indexed one; 0 when the space is a resource or unknown.
int components_named(std::string_view raw) {
  if (pdf_name_is(raw, "G") || pdf_name_is(raw, "DeviceGray") || pdf_name_is(raw, "CalGray") ||
      pdf_name_is(raw, "I") || pdf_name_is(raw, "Indexed")) {
    return 1;
  }
  if (pdf_name_is(raw, "RGB") || pdf_name_is(raw, "DeviceRGB") || pdf_name_is(raw, "CalRGB")) {
    return 3;
  }
  if (pdf_name_is(raw, "CMYK") || pdf_name_is(raw, "DeviceCMYK")) return 4;
  return 0;
}

// What the image dictionary says about the size of its data.
struct ImageEntries {
  long long width = -1, height = -1, bits = -1, length = -1;
  int components = 0;
  bool mask = false;
  bool filtered = false;
  FirstFilter filter = FirstFilter::kNone;
};

bool integer_of(std::string_view text, long long& value) {
  return pdf_integer_word(text, value) && value >= 0;
}

// Reads the dictionary from pos up to the keyword ID, which it leaves pos past; false when
// the content ends first. Inline images are not looked for inside it, so a BI there cannot
// start another image.
bool read_image_entries(ContentLexer& lexer, ImageEntries& entries) {
  std::string_view key;  // the name whose value comes next, without its slash
  for (;;) {
    const ContentToken token = lexer.next();
    const std::string_view text = lexer.text(token);
    switch (token.kind) {
      case ContentTokenKind::kEnd:
        return false;
      case ContentTokenKind::kKeyword:
        if (text == "ID") return true;
        if (pdf_name_is(key, "IM") || pdf_name_is(key, "ImageMask")) entries.mask = text == "true";
        key = {};
        continue;
      case ContentTokenKind::kName:
        if (key.empty()) {
          key = text.substr(1);
          continue;
        }
        if (pdf_name_is(key, "CS") || pdf_name_is(key, "ColorSpace")) {
          entries.components = components_named(text.substr(1));
        } else if (pdf_name_is(key, "F") || pdf_name_is(key, "Filter")) {
          entries.filtered = true;
          entries.filter = filter_named(text.substr(1));
        }
        key = {};
        continue;
      case ContentTokenKind::kNumber: {
        long long value = -1;
        if (!integer_of(text, value)) value = -1;
        if (pdf_name_is(key, "W") || pdf_name_is(key, "Width")) entries.width = value;
        if (pdf_name_is(key, "H") || pdf_name_is(key, "Height")) entries.height = value;
        if (pdf_name_is(key, "BPC") || pdf_name_is(key, "BitsPerComponent")) entries.bits = value;
        if (pdf_name_is(key, "L") || pdf_name_is(key, "Length")) entries.length = value;
        key = {};
        continue;
      }
      case ContentTokenKind::kArrayOpen:
      case ContentTokenKind::kDictOpen: {
        // A filter array's first name is the filter that reads the data; an indexed or
        // calibrated space's first name says its components.
        const bool filter = pdf_name_is(key, "F") || pdf_name_is(key, "Filter");
        const bool space = pdf_name_is(key, "CS") || pdf_name_is(key, "ColorSpace");
        key = {};
        if (token.kind == ContentTokenKind::kArrayOpen && (filter || space)) {
          const size_t inside = lexer.pos();
          const ContentToken first = lexer.next();
          if (first.kind == ContentTokenKind::kName) {
            const std::string_view name = lexer.text(first).substr(1);
            if (filter) {
              entries.filtered = true;
              entries.filter = filter_named(name);
            } else {
              entries.components = components_named(name);
            }
          } else if (filter && first.kind != ContentTokenKind::kArrayClose) {
            entries.filtered = true;
            entries.filter = FirstFilter::kOther;
          }
          lexer.seek(inside);
        }
        if (!lexer.skip_container(token)) return false;
        continue;
      }
      default:
        key = {};
        continue;
    }
  }
}

// The bytes of unfiltered data: its rows, each rounded up to a whole byte; -1 when the
// dictionary does not say.
long long unfiltered_size(const ImageEntries& e) {
  const long long components = e.mask ? 1 : e.components;
  const long long bits = e.mask ? 1 : e.bits;
  if (e.width <= 0 || e.height <= 0 || components <= 0) return -1;
  if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16) return -1;
  constexpr long long kCap = 1LL << 50;  // past any content; keeps the products exact
  if (e.width > kCap / (components * bits)) return kCap;
  const long long row = (e.width * components * bits + 7) / 8;
  if (e.height > kCap / row) return kCap;
  return row * e.height;
}

// Where the data of a filter ends; broken when a byte the filter cannot decode ends it: the
// renderer's decoder fails there, drops the image and reads on after that byte.
struct DataEnd {
  size_t end;
  bool broken = false;
};

// ASCIIHex data: hex digits and white space up to ">".
DataEnd ascii_hex_end(const uint8_t* data, size_t size, size_t pos) {
  for (; pos < size; ++pos) {
    const uint8_t c = data[pos];
    if (hex_digit_value(c) >= 0 || is_ascii_filter_space(c)) continue;
    return DataEnd{pos + 1, c != '>'};
  }
  return DataEnd{size};
}

// ASCII85 data: digits, "z" and white space up to "~>" ("~" ends it with the byte after it).
DataEnd ascii85_end(const uint8_t* data, size_t size, size_t pos) {
  for (; pos < size; ++pos) {
    const uint8_t c = data[pos];
    if ((c >= '!' && c <= 'u') || c == 'z' || is_ascii_filter_space(c)) continue;
    if (c == '~') return DataEnd{pos + 2 < size ? pos + 2 : size};
    return DataEnd{pos + 1, true};
  }
  return DataEnd{size};
}

// RunLength data: runs up to the length byte 128.
size_t run_length_end(const uint8_t* data, size_t size, size_t pos) {
  while (pos < size) {
    const uint8_t length = data[pos++];
    if (length == 128) return pos;
    const size_t step = length < 128 ? size_t{length} + 1 : 1;
    if (step >= size - pos) return size;
    pos += step;
  }
  return size;
}

bool ends_ei_after_data(const uint8_t* data, size_t size, size_t at) {
  return at == size || data[at] <= 32 || data[at] == '<' || data[at] == '/';
}

// The first "EI" at or after pos that ends_ei_after_data accepts; size when there is none.
size_t ei_after(const uint8_t* data, size_t size, size_t pos) {
  for (size_t i = pos; i + 1 < size; ++i) {
    if (data[i] == 'E' && data[i + 1] == 'I' && ends_ei_after_data(data, size, i + 2)) return i;
  }
  return size;
}

// The first "EI" at or after pos standing as a token: white space or a delimiter before it,
// white space, a delimiter or the end of the content after it.
size_t ei_token(const uint8_t* data, size_t size, size_t pos) {
  for (size_t i = pos; i + 1 < size; ++i) {
    if (data[i] == 'E' && data[i + 1] == 'I' && i > 0 && is_pdf_space_or_delimiter(data[i - 1]) &&
        (i + 2 == size || is_pdf_space_or_delimiter(data[i + 2]))) {
      return i;
    }
  }
  return size;
}

}  // namespace

InlineImageSpan inline_image_span(const uint8_t* data, size_t size, size_t pos) {
  InlineImageSpan span;
  ContentLexer lexer(data, size, pos, /*inline_images=*/false);
  ImageEntries entries;
  if (!read_image_entries(lexer, entries)) {
    span.data_begin = span.data_end = span.end = size;
    return span;
  }
  size_t begin = lexer.pos();
  if (begin + 1 < size && data[begin] == '\r' && data[begin + 1] == '\n') {
    begin += 2;
  } else if (begin < size && is_pdf_space(data[begin])) {
    ++begin;
  }
  span.data_begin = begin;
  const size_t left = size - begin;
  long long known = -1;  // the data's size, when something says it
  DataEnd filtered{size};
  switch (entries.filter) {
    case FirstFilter::kAsciiHex:
      filtered = ascii_hex_end(data, size, begin);
      known = static_cast<long long>(filtered.end - begin);
      break;
    case FirstFilter::kAscii85:
      filtered = ascii85_end(data, size, begin);
      known = static_cast<long long>(filtered.end - begin);
      break;
    case FirstFilter::kRunLength:
      known = static_cast<long long>(run_length_end(data, size, begin) - begin);
      break;
    case FirstFilter::kFlate:
      known = static_cast<long long>(
          flate_data_end(data + begin, left, limits::kMaxInlineImageFlateBytes));
      break;
    case FirstFilter::kNone:
      known = entries.filtered ? -1 : unfiltered_size(entries);
      if (known < 0) known = entries.length;
      break;
    case FirstFilter::kOther:
      known = entries.length;
      break;
  }
  if (filtered.broken) {
    span.data_end = span.end = filtered.end;
    span.closed = true;
    return span;
  }
  size_t ei;
  if (known >= 0) {
    span.data_end = static_cast<unsigned long long>(known) < left
                        ? begin + static_cast<size_t>(known)
                        : size;
    ei = ei_after(data, size, span.data_end);
  } else {
    ei = ei_token(data, size, begin);
    span.data_end = ei;
  }
  span.closed = ei < size;
  span.end = span.closed ? ei + 2 : size;
  return span;
}

}  // namespace KorExtract
