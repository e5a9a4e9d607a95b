/*
 * Marks a Type0 font with a vertical encoding as written vertically and reads its vertical
 * metrics. apply_vertical_writing needs a resolved descendant and a vertical encoding, sets wmode
 * 1, takes /DW2 as the default origin and advance, and parses /W2 through array_tokens into
 * per-CID metrics; every value is divided by 1000.
 */
#include "fonts/vertical_writing.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "fonts/array_numbers.h"
#include "fonts/font_limits.h"
#include "fonts/font_objects.h"
#include "pdf/dict_text.h"
#include "pdf/number_readers.h"
#include "pdf/ref_values.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {
namespace {

// A token of the array: '[' or ']' (is_bracket), else a number.
struct Token {
  bool is_bracket = false;
  char bracket = 0;
  double number = 0;
};

std::vector<Token> array_tokens(const std::string& text) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '[' || c == ']') {
      tokens.push_back({true, c, 0});
      ++i;
      continue;
    }
    // A number is a sign, dot or digit followed only by digits and dots, so "10-5" reads as 10
    // then -5, and "1e3" as 1 then 3.
    const bool starts_number = c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9');
    if (!starts_number) {
      // White space, names and the R of a reference give no token.
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == '.')) ++j;
    char* end = nullptr;
    const std::string number = text.substr(i, j - i);
    tokens.push_back({false, 0, kv_strtod(number.c_str(), &end)});
    i = j;
  }
  return tokens;
}

// Thousandths to text-space units, saturated to float: (-1000, 500, 880) gives -1, 0.5 and 0.88.
VerticalGlyphMetrics metrics_of(double w1y, double vx, double vy) {
  return {saturating_float(w1y / 1000.0), saturating_float(vx / 1000.0),
          saturating_float(vy / 1000.0)};
}

// The CMap stream's /WMode, in its dictionary or its PostScript body.
bool cmap_stream_is_vertical(KorPdfDocument& doc, int id) {
  const KorPdfObject obj = doc.read_obj(id);
  if (find_number_after_key(obj.dict, "/WMode", 0) == 1) return true;
  std::vector<uint8_t> body = decode_stream(obj.stream, obj.dict, &doc);
  // A body that decodes to nothing is searched as stored.
  if (body.empty()) body = obj.stream;
  const std::string text(body.begin(), body.end());
  return find_number_after_key(text, "/WMode", 0) == 1;
}

bool writes_vertically(KorPdfDocument& doc, const std::string& font_dict) {
  const int encoding = KorPdfDocument::parse_ref_id_after_key(font_dict, "/Encoding");
  // An indirect /Encoding is read as a CMap stream; a named one counts as vertical when it ends in
  // "-V" after at least one more character, as Identity-V does.
  if (encoding > 0) return cmap_stream_is_vertical(doc, encoding);
  const std::string name = find_name_after_key(font_dict, "/Encoding");
  return name.size() > 2 && name.compare(name.size() - 2, 2, "-V") == 0;
}

}  // namespace

void parse_cid_vertical_metrics(const std::string& w2_array_text, VerticalGlyphMetricsMap& out) {
  const std::vector<Token> tokens = array_tokens(w2_array_text);
  size_t budget = kMaxCidWidthStores;
  // CIDs outside 0..kMaxCidWidthCode, and NaN, are dropped without using the budget; every store
  // kept uses one, even one that overwrites an earlier CID.
  auto store = [&](double cid, const VerticalGlyphMetrics& m) {
    if (!(cid >= 0 && cid <= kMaxCidWidthCode)) return;
    out[static_cast<int>(cid)] = m;
    --budget;
  };
  // The outer array's own bracket.
  size_t i = !tokens.empty() && tokens[0].is_bracket && tokens[0].bracket == '[' ? 1 : 0;
  while (i < tokens.size() && budget > 0) {
    if (tokens[i].is_bracket) {
      ++i;
      continue;
    }
    const double first = tokens[i].number;
    // The form c [w1y vx vy ...]: "5 [-1000 500 880 -900 500 880]" stores CID 5 and CID 6.
    if (i + 1 < tokens.size() && tokens[i + 1].is_bracket && tokens[i + 1].bracket == '[') {
      // Triples for consecutive CIDs, up to the closing bracket.
      size_t j = i + 2;
      double cid = first;
      while (j + 2 < tokens.size() && !tokens[j].is_bracket && !tokens[j + 1].is_bracket &&
             !tokens[j + 2].is_bracket && budget > 0) {
        store(cid, metrics_of(tokens[j].number, tokens[j + 1].number, tokens[j + 2].number));
        // Past the limit cid stops growing, so the remaining triples are dropped by store.
        if (cid <= kMaxCidWidthCode) cid += 1;
        j += 3;
      }
      while (j < tokens.size() && !(tokens[j].is_bracket && tokens[j].bracket == ']')) ++j;
      i = j + 1;
      continue;
    }
    // The form cfirst clast w1y vx vy needs five tokens; fewer left ends the parse.
    if (i + 4 >= tokens.size()) break;
    bool numbers = true;
    for (size_t k = 1; k <= 4; ++k) numbers = numbers && !tokens[i + k].is_bracket;
    if (!numbers) {
      ++i;
      continue;
    }
    const VerticalGlyphMetrics m =
        metrics_of(tokens[i + 2].number, tokens[i + 3].number, tokens[i + 4].number);
    // Only the part of the range inside the CID space is walked.
    const double lo = std::max(std::min(first, tokens[i + 1].number), 0.0);
    const double hi = std::min(std::max(first, tokens[i + 1].number),
                               static_cast<double>(kMaxCidWidthCode));
    // Ends in either order work: "10 8 -1000 500 880" stores CIDs 8 to 10; the budget bounds even
    // a range over the whole CID space.
    for (double cid = lo; cid <= hi && budget > 0; cid += 1) store(cid, m);
    i += 5;
  }
}

void apply_vertical_writing(KorPdfDocument& doc, const KorPdfObject& font,
                            KorFontVerticalMetrics& vm) {
  KorPdfObject descendant;
  // Without a Type0 descendant, vm is left unchanged.
  if (!doc.resolve_type0_descendant_font(font, descendant)) return;
  if (!writes_vertically(doc, font.dict)) return;
  vm.wmode = 1;
  std::string text;
  if (get_value_text_after_key(doc, descendant.dict, "/DW2", text)) {
    const std::vector<double> dw2 = read_array_numbers(text, 2);
    // A /DW2 that does not give two numbers leaves the origin and advance as they were.
    if (dw2.size() == 2) {
      vm.vertical_origin_y = saturating_float(dw2[0] / 1000.0);
      vm.vertical_advance = saturating_float(dw2[1] / 1000.0);
    }
  }
  text.clear();
  if (get_value_text_after_key(doc, descendant.dict, "/W2", text)) {
    auto glyphs = std::make_shared<VerticalGlyphMetricsMap>();
    parse_cid_vertical_metrics(text, *glyphs);
    // An empty result leaves vm.vertical_glyphs as it was.
    if (!glyphs->empty()) vm.vertical_glyphs = std::move(glyphs);
  }
}

}  // namespace KorExtract
