/*
 * Reads the colorant matrix and tone curves of an RGB ICC profile. The tag table is read from
 * offset 128 into a map of signature to offset and size. The six needed tags are then looked up
 * there and read by the XYZ and curve readers. Every field is big-endian, and each reader
 * bounds-checks a tag before reading its fields.
 */
#include "fonts/icc_profile.h"

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>

namespace KorExtract {

namespace {

// No bounds check: the caller must know that bytes at to at + 3 lie in p.
uint32_t be32(const std::vector<uint8_t>& p, uint64_t at) {
  return (uint32_t{p[at]} << 24) | (uint32_t{p[at + 1]} << 16) | (uint32_t{p[at + 2]} << 8) |
         uint32_t{p[at + 3]};
}

uint16_t be16(const std::vector<uint8_t>& p, uint64_t at) {
  return static_cast<uint16_t>((p[at] << 8) | p[at + 1]);
}

// The bits are read as a signed 32-bit integer over 65536: 0x00010000 gives 1.0 and 0xFFFF0000
// gives -1.0.
float s15fixed16(uint32_t bits) {
  return static_cast<float>(static_cast<int32_t>(bits)) / 65536.0f;
}

// Compares four bytes with no bounds check; callers check the length first.
bool signature_is(const std::vector<uint8_t>& p, uint64_t at, const char* sig) {
  return std::memcmp(p.data() + at, sig, 4) == 0;
}

// The tag lies inside the profile and is at least min_size bytes long, which the profile also
// holds from offset on.
bool tag_fits(const std::vector<uint8_t>& p, uint64_t offset, uint64_t size, uint64_t min_size) {
  // Each subtraction is reached only after offset <= total, so none wraps. For example, total 100,
  // offset 90 and min_size 20 fail because 20 > 10.
  const uint64_t total = p.size();
  return offset <= total && size <= total - offset && size >= min_size &&
         min_size <= total - offset;
}

}  // namespace

bool read_icc_xyz_tag(const std::vector<uint8_t>& profile, size_t offset, size_t size, float& x,
                      float& y, float& z) {
  // XYZType: a four-byte signature, four reserved bytes, then X, Y and Z at offsets 8, 12 and 16,
  // which makes 20 bytes.
  if (!tag_fits(profile, offset, size, 20) || !signature_is(profile, offset, "XYZ ")) return false;
  x = s15fixed16(be32(profile, uint64_t{offset} + 8));
  y = s15fixed16(be32(profile, uint64_t{offset} + 12));
  z = s15fixed16(be32(profile, uint64_t{offset} + 16));
  return true;
}

bool read_icc_curve(const std::vector<uint8_t>& profile, size_t offset, size_t size,
                    IccToneCurve& curve) {
  // Reset first, so every false return below leaves the identity curve.
  curve = IccToneCurve();
  if (!tag_fits(profile, offset, size, 12)) return false;
  const uint64_t at = offset;
  const uint64_t room = profile.size() - at;  // bytes from the tag to the end of the profile
  if (signature_is(profile, at, "curv")) {
    const uint64_t count = be32(profile, at + 8);
    // A count of zero is the identity, which is the curve as reset.
    if (count == 0) return true;
    if (count == 1) {
      if (room < 14) return false;
      // One entry is a u8Fixed8 gamma: 0x0233 is 563 / 256, about 2.2. A gamma of zero falls back
      // to 1.
      const float gamma = static_cast<float>(be16(profile, at + 12)) / 256.0f;
      curve.type = 1;
      curve.gamma = gamma > 0.0f ? gamma : 1.0f;
      return true;
    }
    // With count below 2^32, 12 + 2 * count fits in 64 bits.
    const uint64_t needed = 12 + 2 * count;  // count < 2^32: no wrap
    if (size < needed || room < needed) return false;
    curve.type = 2;
    curve.table.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
      // Table entries are scaled from 0..65535 to 0..1.
      curve.table[i] = static_cast<float>(be16(profile, at + 12 + 2 * i)) / 65535.0f;
    }
    return true;
  }
  if (signature_is(profile, at, "para")) {
    // The function type at offset 8 must be 0, the plain gamma form; the gamma is the s15Fixed16
    // at offset 12.
    if (be16(profile, at + 8) != 0 || size < 16 || room < 16) return false;
    const float gamma = s15fixed16(be32(profile, at + 12));
    curve.type = 1;
    curve.gamma = gamma > 0.0f ? gamma : 1.0f;
    return true;
  }
  return false;
}

bool read_icc_rgb_profile(const std::vector<uint8_t>& profile, KorColorSpaceDef& cs) {
  // 128 header bytes plus the four-byte tag count; the data colour space signature is at offset
  // 16.
  if (profile.size() < 132 || !signature_is(profile, 16, "RGB ")) return false;
  const uint64_t tag_count = be32(profile, 128);
  std::map<std::string, std::pair<uint64_t, uint64_t>> tags;
  // The condition stops at the first entry whose 12 bytes, from 132 + 12i, would pass the end.
  for (uint64_t i = 0; i < tag_count && 144 + 12 * i <= profile.size(); ++i) {
    const uint64_t entry = 132 + 12 * i;
    const uint64_t offset = be32(profile, entry + 4);
    const uint64_t size = be32(profile, entry + 8);
    // A tag reaching past the end is skipped. For a signature listed twice, the last fitting entry
    // wins.
    if (offset < profile.size() && offset + size <= profile.size()) {
      tags[std::string(reinterpret_cast<const char*>(profile.data() + entry), 4)] = {offset, size};
    }
  }
  static const char* const kNeeded[] = {"rXYZ", "gXYZ", "bXYZ", "rTRC", "gTRC", "bTRC"};
  for (const char* name : kNeeded) {
    if (tags.count(name) == 0) return false;
  }
  std::array<float, 9> m{};
  for (int c = 0; c < 3; ++c) {
    // Colorant c fills column c: m[c] is X, m[3 + c] is Y and m[6 + c] is Z, so the rows are X, Y
    // and Z.
    const auto& tag = tags[std::string(1, "rgb"[c]) + "XYZ"];
    if (!read_icc_xyz_tag(profile, tag.first, tag.second, m[c], m[3 + c], m[6 + c])) return false;
  }
  std::array<IccToneCurve, 3> curves;
  for (int c = 0; c < 3; ++c) {
    const auto& tag = tags[std::string(1, "rgb"[c]) + "TRC"];
    if (!read_icc_curve(profile, tag.first, tag.second, curves[c])) return false;
  }
  // cs is written only after all six tags have been read.
  cs.has_icc_matrix = true;
  cs.icc_matrix = m;
  cs.tone_curves = std::move(curves);
  return true;
}

}  // namespace KorExtract
