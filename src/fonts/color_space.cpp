/*
 * Turns colour-space descriptions into KorColorSpaceDef values. parse_color_space dispatches on a
 * name, an object reference or an array. Names that are not a device family are looked up in the
 * entries of the /ColorSpace dictionary being read. Arrays go to per-family readers: Separation,
 * DeviceN, Indexed and Pattern recurse for their alternate or base space. References load the
 * object, where an ICC stream's /N decides the family. Every recursion raises depth, and the entry
 * points return the empty def once depth reaches limits::kMaxColorSpaceDepth, which ends chains of
 * entries naming each other; three-component profile streams are decoded once per document through
 * icc_profile_cache.
 */
#include "fonts/color_space.h"

#include <vector>

#include "fonts/dict_entries.h"
#include "fonts/derived_value_caches.h"
#include "fonts/icc_profile.h"
#include "fonts/pdf_function.h"
#include "fonts/resource_frame.h"
#include "pdf/dict_text.h"
#include "pdf/document.h"
#include "pdf/lexers.h"
#include "pdf/limits.h"
#include "pdf/stream_decoder.h"

namespace KorExtract {

namespace {

using Entries = std::map<std::string, std::string>;

KorColorSpaceDef family_value(int32_t family, int32_t ncomp) {
  KorColorSpaceDef cs;
  cs.family = family;
  cs.ncomp = ncomp;
  return cs;
}

// rfind from position 0 can only match at index 0, so this is a prefix test that never scans the
// rest of s.
bool begins_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What a tint function must give: the alternate space's component count, else its family's.
int tint_outputs(const KorColorSpaceDef& cs) {
  if (cs.alt_ncomp > 0) return cs.alt_ncomp;
  switch (cs.alt_family) {
    case kFamilyGray: return 1;
    case kFamilyRGB: return 3;
    case kFamilyCMYK: return 4;
    case kFamilyLab: return 3;
    default: return 0;
  }
}

// Only the family and component count are copied; the alternate's own function and profile fields
// are dropped.
void set_alternate(KorColorSpaceDef& cs, const KorColorSpaceDef& alternate) {
  cs.alt_family = alternate.family;
  cs.alt_ncomp = alternate.ncomp;
}

KorColorSpaceDef parse_icc_based(const std::vector<std::string>& tokens, KorPdfDocument* doc,
                                 const Entries& entries, int depth) {
  // ncomp starts at 0 so the end can tell whether anything supplied a count.
  KorColorSpaceDef result = family_value(kFamilyICC, 0);
  // [/ICCBased] with no stream operand is taken as three components.
  if (tokens.size() < 2) {
    result.ncomp = 3;
    return result;
  }
  int id = 0;
  if (parse_obj_ref_text(tokens[1], id)) {
    KorColorSpaceDef loaded = load_color_space_object(id, doc, entries, depth + 1);
    // The loaded count is kept even when its family is not returned as is, for example a body that
    // parses as Lab.
    if (loaded.ncomp > 0) result.ncomp = loaded.ncomp;
    // A device or ICC family is the answer whole, including an RGB profile's matrix and curves.
    if (loaded.family == kFamilyGray || loaded.family == kFamilyRGB ||
        loaded.family == kFamilyCMYK || loaded.family == kFamilyICC) {
      return loaded;
    }
  } else if (begins_with(tokens[1], "<<")) {
    // An inline stream dictionary carries no profile: /N alone decides.
    const int n = find_int_after_key(tokens[1], "/N", 0);
    if (n == 1) return family_value(kFamilyGray, 1);
    if (n == 3) return family_value(kFamilyRGB, 3);
    if (n == 4) return family_value(kFamilyCMYK, 4);
    // Other positive counts stay ICC; for example /N 2 gives ICC with ncomp 2.
    if (n > 0) result.ncomp = n;
  }
  // No usable count from anywhere falls back to 3.
  if (result.ncomp == 0) result.ncomp = 3;
  return result;
}

KorColorSpaceDef parse_lab(const std::vector<std::string>& tokens) {
  KorColorSpaceDef result = family_value(kFamilyLab, 3);
  // Without a dictionary the default D50 white point stays.
  if (tokens.size() < 2 || !begins_with(tokens[1], "<<")) return result;
  const Entries dict = parse_dict_entries(tokens[1]);
  const auto it = dict.find("WhitePoint");
  if (it == dict.end() || !begins_with(it->second, "[")) return result;
  std::vector<float> values;
  for (const std::string& item : tokenize_array_text(it->second)) {
    float v = 0;
    if (parse_float_strict(item, v)) values.push_back(v);
  }
  // Only three positive components replace the default; further values are ignored.
  if (values.size() >= 3 && values[0] > 0 && values[1] > 0 && values[2] > 0) {
    result.white_point = {values[0], values[1], values[2]};
  }
  return result;
}

KorColorSpaceDef parse_array(const std::string& s, KorPdfDocument* doc, const Entries& entries,
                             int depth) {
  const std::vector<std::string> tokens = tokenize_array_text(s);
  // Empty or non-array text gives the empty def, family None.
  if (tokens.empty()) return KorColorSpaceDef();
  const std::string word = read_first_name(tokens[0]);
  if (word == "ICCBased") return parse_icc_based(tokens, doc, entries, depth);
  if (word == "Lab") return parse_lab(tokens);
  if (word == "Separation" || word == "DeviceN") {
    const bool separation = word == "Separation";
    // Separation always has one component; DeviceN starts at one and is raised to its colourant
    // count.
    KorColorSpaceDef result = family_value(separation ? kFamilySeparation : kFamilyDeviceN, 1);
    if (!separation && tokens.size() >= 2 && begins_with(tokens[1], "[")) {
      int32_t colourants = 0;
      for (const std::string& item : tokenize_array_text(tokens[1])) {
        // Only items that read as names count, so [/Cyan /Magenta] gives 2.
        if (!read_first_name(item).empty()) ++colourants;
      }
      if (colourants > 0) result.ncomp = colourants;
    }
    if (tokens.size() >= 3) {
      // The alternate is read before the function so tint_outputs can size the function's outputs
      // from it.
      set_alternate(result, parse_color_space(tokens[2], doc, entries, depth + 1));
    }
    if (tokens.size() >= 4) {
      // Inputs are one for Separation and the colourant count for DeviceN; outputs are the
      // alternate's components.
      load_function_object(tokens[3], doc, separation ? 1 : result.ncomp, tint_outputs(result),
                           result, depth + 1);
    }
    return result;
  }
  if (word == "Indexed" || word == "I") {
    // The lookup table is not kept: only the base's family matters to conversion.
    KorColorSpaceDef result = family_value(kFamilyIndexed, 1);
    // ncomp stays 1, one index per sample, whatever the base.
    if (tokens.size() >= 2) {
      set_alternate(result, parse_color_space(tokens[1], doc, entries, depth + 1));
    }
    return result;
  }
  if (word == "Pattern") {
    KorColorSpaceDef result = family_value(kFamilyPattern, 0);
    if (tokens.size() >= 2) {
      set_alternate(result, parse_color_space(tokens[1], doc, entries, depth + 1));
      // A pattern with an underlying space takes that space's component count; without one ncomp
      // stays 0.
      result.ncomp = result.alt_ncomp;
    }
    return result;
  }
  // [/CalRGB << ... >>] and the like: the family name alone.
  return color_space_family_from_name(word);
}

// An ICC profile with three components: the colorant matrix and curves when the profile is
// an RGB one with all six tags, else a plain three-component ICC space.
KorColorSpaceDef read_rgb_profile_stream(const KorPdfObject& obj, KorPdfDocument* doc) {
  KorColorSpaceDef result = family_value(kFamilyICC, 3);
  // No stream bytes: a plain three-component ICC space.
  if (obj.stream.empty()) return result;
  std::vector<uint8_t> profile = decode_stream(obj.stream, obj.dict, doc);
  // When decoding yields nothing, the raw stream bytes are tried as the profile.
  if (profile.empty()) profile = obj.stream;
  (void)read_icc_rgb_profile(profile, result);
  return result;
}

}  // namespace

KorColorSpaceDef color_space_family_from_name(const std::string& name) {
  // The Cal spaces map to their device families, without calibration data.
  if (name == "DeviceGray" || name == "G" || name == "CalGray") return family_value(kFamilyGray, 1);
  if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB") return family_value(kFamilyRGB, 3);
  if (name == "Lab") return family_value(kFamilyLab, 3);
  if (name == "DeviceCMYK" || name == "CMYK") return family_value(kFamilyCMYK, 4);
  if (name == "Pattern") return family_value(kFamilyPattern, 0);
  // Any other name gives family None and ncomp 0, which callers test as not found.
  return KorColorSpaceDef();
}

KorColorSpaceDef parse_color_space(const std::string& text, KorPdfDocument* doc,
                                   const Entries& entries, int depth) {
  // The depth guard makes a cycle of entries naming each other end in the empty def.
  if (depth >= limits::kMaxColorSpaceDepth) return KorColorSpaceDef();
  const std::string s = trim_whitespace(text);
  if (s.empty()) return KorColorSpaceDef();
  if (s[0] == '/') {
    const std::string name = read_first_name(s);
    KorColorSpaceDef named = color_space_family_from_name(name);
    // Family names win over dictionary entries of the same name.
    if (named.family != kFamilyNone) return named;
    const auto it = entries.find(name);
    if (it == entries.end()) return KorColorSpaceDef();
    // The same entries are searched again, so /CS0 naming /CS1 resolves, each hop adding one to
    // depth.
    return parse_color_space(it->second, doc, entries, depth + 1);
  }
  int id = 0;
  // References are tried before arrays; text such as "12 0 R" starts with a digit, not a bracket.
  if (parse_obj_ref_text(s, id)) return load_color_space_object(id, doc, entries, depth + 1);
  // depth is passed unchanged; the family readers add one for each nested space.
  if (s[0] == '[') return parse_array(s, doc, entries, depth);
  return KorColorSpaceDef();
}

KorColorSpaceDef load_color_space_object(int id, KorPdfDocument* doc, const Entries& entries,
                                         int depth) {
  // A null document, an id of 0 or below, or the depth limit gives the empty def.
  if (id <= 0 || depth >= limits::kMaxColorSpaceDepth || doc == nullptr) {
    return KorColorSpaceDef();
  }
  const auto obj_held = doc->read_shared_obj(id);
  const KorPdfObject& obj = *obj_held;
  // A stream is taken as an ICC profile; /N 1 and 4 give the device families without reading the
  // profile.
  if (obj.has_stream && !obj.dict.empty()) {
    const int n = find_int_after_key(obj.dict, "/N", 0);
    if (n == 1) return family_value(kFamilyGray, 1);
    if (n == 4) return family_value(kFamilyCMYK, 4);
    if (n == 3) {
      // Every page and form naming the profile reads it again; decoding it is done once. The
      // page getter may hold the document mutex here, so a build is never waited for: two
      // workers may both build, the first stored wins.
      std::shared_ptr<const KorColorSpaceDef> profile;
      auto& cache = derived_value_caches(*doc).icc_profile_cache;
      if (!find_cached_derived_value(*doc, cache, id, profile)) {
        profile = publish_derived_value(
            *doc, cache, id,
            std::make_shared<const KorColorSpaceDef>(read_rgb_profile_stream(obj, doc)));
      }
      // The caller gets a copy; the stored value stays immutable.
      return *profile;
    }
    // A count of 2 or more than 4 gives ICC with that count; /N missing or 0 falls through to the
    // body.
    if (n >= 2) return family_value(kFamilyICC, n);
  }
  // A non-stream object's body is the description, for example an array; the dictionary text is
  // the fallback.
  std::string t = trim_whitespace(obj.body);
  if (t.empty()) t = trim_whitespace(obj.dict);
  if (t.empty()) return KorColorSpaceDef();
  // depth grows here too, so each referenced object counts twice toward the limit.
  return parse_color_space(t, doc, entries, depth + 1);
}

void build_color_space_map(KorPdfDocument* doc, const std::string& dict_text,
                           PageColorSpaceMap& out) {
  // Each entry is parsed at depth 0 with the whole dictionary as entries, so one entry may name
  // another.
  if (dict_text.empty()) return;
  const Entries entries = parse_dict_entries(dict_text);
  for (const auto& [key, value] : entries) {
    // Entries with an empty key or value are skipped and leave any earlier value in out.
    if (key.empty() || value.empty()) continue;
    out[key] = parse_color_space(value, doc, entries, 0);
  }
}

KorColorSpaceDef resolve_color_space(const std::string& name,
                                     const PageColorSpaceMap& colour_spaces,
                                     const KorColorSpaceDef& current) {
  KorColorSpaceDef named = color_space_family_from_name(name);
  if (named.family != kFamilyNone) return named;
  const auto it = colour_spaces.find(name);
  // An unknown name keeps the current space instead of resetting it.
  return it != colour_spaces.end() ? it->second : current;
}

}  // namespace KorExtract
