/*
 * Builds the code-to-CID pairs of a composite font's /Encoding. A referenced stream is read as an
 * embedded CMap layered over any non-identity predefined CMap it uses, and a name loads that
 * predefined CMap. Pairs collect in an ordered map, so they come out in code order with one CID
 * per code. When every pair maps a code to itself, the result is null, as for the Identity names.
 */
#include "fonts/encoding_cids.h"

#include <map>

#include "cmap/cid_cmaps.h"
#include "cmap/cmap_tokens.h"
#include "cmap/tounicode_cmap.h"
#include "fonts/font_limits.h"
#include "fonts/font_streams.h"
#include "pdf/dict_text.h"

namespace KorExtract {
namespace {

bool is_identity(const std::string& name) { return name == "Identity-H" || name == "Identity-V"; }

void add_predefined(const CidCMap& cmap, std::map<uint32_t, uint32_t>& pairs, EncodingCids& out) {
  // emplace keeps a code already present, so with several usecmap bases the first base's CID wins
  // for a shared code.
  for (const auto& pair : cmap.code_pairs(kMaxEncodingCMapCodes)) pairs.emplace(pair);
  // The codespace and wmode are replaced by each CMap added, so the last base's values remain.
  out.codespace = cmap.codespace;
  out.wmode = cmap.wmode;
}

// An embedded CMap: its cidchar and cidrange entries over those of the predefined CMap its
// usecmap names.
bool read_stream(const std::vector<uint8_t>& bytes, std::map<uint32_t, uint32_t>& pairs,
                 EncodingCids& out) {
  const std::vector<std::string> tokens = tokenize_cmap(bytes, /*literal_strings=*/true);
  bool non_identity_base = false;
  for (size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == "usecmap" && tokens[i - 1].size() > 1 && tokens[i - 1][0] == '/') {
      const std::string base = tokens[i - 1].substr(1);
      // An Identity base adds nothing, since its codes are already CIDs.
      if (is_identity(base)) continue;
      if (const CidCMap* cmap = load_predefined_cid_cmap(base)) {
        add_predefined(*cmap, pairs, out);
        non_identity_base = true;
      }
    }
  }
  for (size_t i = 1; i < tokens.size(); ++i) {
    // A /WMode 1 anywhere in the stream overrides the base's mode; other values leave it.
    if (tokens[i] == "/WMode" && i + 1 < tokens.size() && tokens[i + 1] == "1") out.wmode = 1;
  }
  // Entries the ToUnicode parser yields with exactly one non-negative value overwrite the base's
  // pairs; other entries are skipped.
  for (const auto& [code, values] : parse_tounicode_cmap(bytes)) {
    // The limit counts the base's pairs too, so a large base leaves little room for the stream's
    // own.
    if (pairs.size() >= kMaxEncodingCMapCodes) break;
    if (code < 0 || values.size() != 1 || values[0] < 0) continue;
    pairs[static_cast<uint32_t>(code)] = static_cast<uint32_t>(values[0]);
  }
  return non_identity_base;
}

}  // namespace

std::shared_ptr<const EncodingCids> font_encoding_cids(KorPdfDocument& doc,
                                                       const std::string& font_dict) {
  auto out = std::make_shared<EncodingCids>();
  std::map<uint32_t, uint32_t> pairs;
  const int id = KorPdfDocument::parse_ref_id_after_key(font_dict, "/Encoding");
  if (id > 0) {
    const auto obj = doc.read_shared_obj(id);
    // A referenced encoding that is not a stream, or has empty stream data, gives null.
    if (!obj->has_stream || obj->stream.empty()) return nullptr;
    read_stream(font_stream_content(doc, *obj), pairs, *out);
  } else {
    const std::string name = find_name_after_key(font_dict, "/Encoding");
    if (name.empty() || is_identity(name)) return nullptr;
    const CidCMap* cmap = load_predefined_cid_cmap(name);
    if (cmap == nullptr) return nullptr;
    add_predefined(*cmap, pairs, *out);
  }
  bool identity = true;
  // One code that differs from its CID keeps the table; for example {0:0, 1:5} is kept.
  for (const auto& [code, cid] : pairs) {
    if (code != cid) {
      identity = false;
      break;
    }
  }
  // An empty map also counts as identity, so a stream that adds no pairs gives null.
  if (identity) return nullptr;
  out->pairs.assign(pairs.begin(), pairs.end());
  return out;
}

}  // namespace KorExtract
