#include "fonts/color_conversion.h"

#include <algorithm>
#include <cmath>

namespace KorExtract {

namespace {
uint32_t to_byte(float v) {
  if (!(v > 0)) return 0;
  if (v > 1) return 255;
  return static_cast<uint32_t>(std::lround(v * 255.0f));
}
}  // namespace

KorColorSpaceDef resolve_color_space(const PageColorSpaceMap& map, const std::string& name,
                                     const KorColorSpaceDef& current) {
  KorColorSpaceDef def;
  if (name == "DeviceGray" || name == "G" || name == "CalGray") {
    def.family = 1;
    def.ncomp = 1;
  } else if (name == "DeviceRGB" || name == "RGB" || name == "CalRGB") {
    def.family = 2;
    def.ncomp = 3;
  } else if (name == "DeviceCMYK" || name == "CMYK") {
    def.family = 3;
    def.ncomp = 4;
  } else if (auto it = map.find(name); it != map.end()) {
    return it->second;
  } else {
    return current;
  }
  return def;
}

uint32_t gray_to_rgb(float g) { return to_byte(g) * 0x010101u; }

uint32_t cmyk_to_rgb(float c, float m, float y, float k) {
  auto clamp01 = [](float v) { return v > 1 ? 1.0f : v > 0 ? v : 0.0f; };
  c = clamp01(c);
  m = clamp01(m);
  y = clamp01(y);
  k = clamp01(k);
  if (c <= 1e-6f && m <= 1e-6f && y <= 1e-6f && k >= 0.999f) return 0x231F20;
  return (to_byte(std::max(0.0f, 1 - (c + k))) << 16) | (to_byte(std::max(0.0f, 1 - (m + k))) << 8) |
         to_byte(std::max(0.0f, 1 - (y + k)));
}

void color_to_rgb(const KorColorSpaceDef& space, const std::vector<ContentOperand>& operands,
                  uint32_t& color) {
  std::vector<float> v;
  for (const ContentOperand& op : operands) {
    if (op.kind == 0) v.push_back(static_cast<float>(op.number));
  }
  if (v.empty()) return;
  const size_t n = space.family == 2 ? 3 : space.family == 3 ? 4 : space.family == 1 ? 1 : v.size();
  if (n >= 4 && v.size() >= 4) {
    color = cmyk_to_rgb(v[0], v[1], v[2], v[3]);
  } else if (n == 3 && v.size() >= 3) {
    color = (to_byte(v[0]) << 16) | (to_byte(v[1]) << 8) | to_byte(v[2]);
  } else {
    color = gray_to_rgb(v[0]);
  }
}

}  // namespace KorExtract
