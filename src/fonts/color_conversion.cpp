/*
 * Turns colour components of the PDF colour space families into packed 0xRRGGBB.
 * space_color_to_rgb first picks a family from the space: a pattern uses its underlying space, ICC
 * goes by component count, Separation and DeviceN go through the tint function, and Indexed uses
 * its base. components_to_rgb then converts. If that fails, and the alternate family fails too,
 * the component count decides. Lab and ICC-matrix colours pass through xyz_to_rgb, and every path
 * ends in pack, which turns each channel into a byte. No state is shared.
 */
#include "fonts/color_conversion.h"

#include <algorithm>
#include <cmath>

#include "fonts/pdf_function.h"

namespace KorExtract {

namespace {

// NaN fails both tests and comes back unchanged, which is why eval_icc_curve checks for it after
// clamping.
float clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// NaN gives 0: it must not reach the conversion to an integer.
uint32_t component_byte(float v) {
  if (!(v >= 0.0f)) return 0;
  if (v > 1.0f) return 255;
  // For example, 0.5 gives round(127.5) = 128.
  return static_cast<uint32_t>(std::round(255.0f * v));
}

// Red goes in bits 16..23, so (1, 0.5, 0) packs to 0xFF8000.
uint32_t pack(float r, float g, float b) {
  return (component_byte(r) << 16) | (component_byte(g) << 8) | component_byte(b);
}

// Zero, negative and NaN inputs give 0. Below 0.0031308 the curve is linear, and above it uses the
// exponent 1/2.4.
float srgb_transfer(float v) {
  if (!(v > 0.0f)) return 0.0f;
  if (v < 0.0031308f) return 12.92f * v;
  return 1.055f * static_cast<float>(std::pow(static_cast<double>(v), 0.4166666666666667)) -
         0.055f;
}

// D50 XYZ through the Bradford-adapted matrix to linear sRGB, then the sRGB curve.
uint32_t xyz_to_rgb(float x, float y, float z) {
  // Colours outside sRGB give values below 0 or above 1. srgb_transfer zeroes the negatives, and
  // component_byte caps the rest at 255.
  const float r = 3.133856f * x - 1.6168667f * y - 0.4906146f * z;
  const float g = -0.9787684f * x + 1.9161415f * y + 0.033454f * z;
  const float b = 0.0719453f * x - 0.2289914f * y + 1.4052427f * z;
  return pack(srgb_transfer(r), srgb_transfer(g), srgb_transfer(b));
}

uint32_t lab_to_rgb(float l, float a, float b, const KorColorSpaceDef& cs) {
  constexpr float kEpsilon = 0.008856452f;
  constexpr float kKappa = 903.2963f;
  // The D50 white is used unless all three white point entries are positive.
  float xw = 0.9642f, yw = 1.0f, zw = 0.8249f;
  const auto& wp = cs.white_point;
  if (wp[0] > 0.0f && wp[1] > 0.0f && wp[2] > 0.0f) {
    xw = wp[0];
    yw = wp[1];
    zw = wp[2];
  }
  float fy = 16.0f / 116.0f;
  // An L at or above 100, or a NaN L, gives fy 1. An L at or below 0 keeps 16/116, which makes Y
  // 0. L = 50 gives fy = 66/116, about 0.569.
  if (!(l < 100.0f)) {
    fy = 1.0f;
  } else if (l > 0.0f) {
    fy = (l + 16.0f) / 116.0f;
  }
  a = a >= 127.0f ? 127.0f : (a <= -128.0f ? -128.0f : a);
  b = b >= 127.0f ? 127.0f : (b <= -128.0f ? -128.0f : b);
  const float fx = fy + a / 500.0f;
  const float fz = fy - b / 200.0f;
  // Above kEpsilon the cube is taken, otherwise the linear segment. For fy = 0.569 the cube is
  // about 0.184, so Y is 0.184 times yw.
  const auto inverse = [&](float f) {
    const float cube = f * f * f;
    return cube > kEpsilon ? cube : (116.0f * f - 16.0f) / kKappa;
  };
  return xyz_to_rgb(inverse(fx) * xw, inverse(fy) * yw, inverse(fz) * zw);
}

// Needs three components, which the caller checks. Each channel goes through its tone curve, then
// the 3x3 matrix gives XYZ.
uint32_t icc_rgb_to_rgb(const std::vector<float>& c, const KorColorSpaceDef& cs) {
  const float r = eval_icc_curve(cs.tone_curves[0], c[0]);
  const float g = eval_icc_curve(cs.tone_curves[1], c[1]);
  const float b = eval_icc_curve(cs.tone_curves[2], c[2]);
  const auto& m = cs.icc_matrix;
  return xyz_to_rgb(m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b,
                    m[6] * r + m[7] * g + m[8] * b);
}

uint32_t first_three_as_rgb(const std::vector<float>& c) { return pack(c[0], c[1], c[2]); }

// The family a tint function's outputs are converted in when no alternate space is known.
int family_by_output_count(size_t n) {
  // Two outputs fit no family, so that conversion fails.
  if (n == 1) return kFamilyGray;
  if (n == 3) return kFamilyRGB;
  if (n >= 4) return kFamilyCMYK;
  return kFamilyNone;
}

// True when the tint transform gave a colour.
bool convert_through_tint(const KorColorSpaceDef& cs, const std::vector<float>& comps,
                          uint32_t& rgb) {
  std::vector<float> outs;
  // Only the first component is passed to the function. Its outputs are converted in the alternate
  // family, or in the family their count implies.
  if (cs.has_function && eval_pdf_function(cs, comps[0], outs) && !outs.empty()) {
    KorColorSpaceDef target;
    target.family =
        cs.alt_family != kFamilyNone ? cs.alt_family : family_by_output_count(outs.size());
    target.ncomp = cs.alt_ncomp > 0 ? cs.alt_ncomp : static_cast<int32_t>(outs.size());
    if (components_to_rgb(target.family, outs, target, rgb) ||
        components_to_rgb(cs.alt_family, outs, target, rgb)) {
      return true;
    }
  }
  if (comps.size() == 1 && cs.alt_family == kFamilyCMYK) {
    rgb = cmyk_to_rgb(0, 0, 0, comps[0]);  // the tint is black ink
    return true;
  }
  if (comps.size() == 1 && cs.alt_family == kFamilyGray) {
    // Tint 0.25 gives gray 0.75, byte 191, so 0xBFBFBF.
    rgb = gray_to_rgb(1.0f - comps[0]);  // the tint darkens
    return true;
  }
  return false;
}

}  // namespace

// Multiplying by 0x010101 copies the byte into all three channels: 0.5 gives 128, so 0x808080.
uint32_t gray_to_rgb(float g) { return component_byte(g) * 0x010101u; }

uint32_t cmyk_to_rgb(float c, float m, float y, float k) {
  c = clamp01(c);
  m = clamp01(m);
  y = clamp01(y);
  k = clamp01(k);
  // Any other ink is plain subtraction with no colour management: c = 0.2 and k = 0.3 give red
  // 0.5.
  if (c <= 0.000001f && m <= 0.000001f && y <= 0.000001f && k >= 0.999f) return 0x231F20;
  const float r = c + k < 1.0f ? 1.0f - (c + k) : 0.0f;
  const float g = m + k < 1.0f ? 1.0f - (m + k) : 0.0f;
  const float b = y + k < 1.0f ? 1.0f - (y + k) : 0.0f;
  return pack(r, g, b);
}

float eval_icc_curve(const IccToneCurve& curve, float v) {
  v = clamp01(v);
  // Type 1 is a power curve, and a gamma that is not positive counts as 1. Types other than 1 and
  // 2 return the clamped input.
  if (curve.type == 1) {
    const float gamma = curve.gamma > 0.0f ? curve.gamma : 1.0f;
    return clamp01(
        static_cast<float>(std::pow(static_cast<double>(v), static_cast<double>(gamma))));
  }
  if (curve.type == 2) {
    const size_t n = curve.table.size();
    if (n == 0) return v;
    if (n == 1) return clamp01(curve.table[0]);
    // A NaN component stays NaN through the clamp; it must not become an index.
    if (!std::isfinite(v)) return v;
    // The table is interpolated linearly. With 5 entries and v = 0.3, p is 1.2, so the result is
    // table[1] plus 0.2 times (table[2] minus table[1]). At v = 1, i and j are both 4.
    const float p = static_cast<float>(n - 1) * v;
    // Past 2^24 entries n - 1 may round up to n as a float: keep the index inside the table.
    const size_t i = std::min(static_cast<size_t>(std::floor(p)), n - 1);
    const size_t j = i + 1 < n ? i + 1 : n - 1;
    const float y =
        curve.table[i] + (curve.table[j] - curve.table[i]) * (p - static_cast<float>(i));
    return clamp01(y);
  }
  return v;
}

bool components_to_rgb(int family, const std::vector<float>& c, const KorColorSpaceDef& cs,
                       uint32_t& rgb) {
  const size_t n = c.size();
  if (n == 0) return false;
  switch (family) {
    case kFamilyGray:
      rgb = gray_to_rgb(c[0]);
      return true;
    case kFamilyRGB:
      // Fewer than three RGB components are read as gray from the first one. For CMYK, three
      // components are read as RGB.
      rgb = n >= 3 ? first_three_as_rgb(c) : gray_to_rgb(c[0]);
      return true;
    case kFamilyCMYK:
      if (n >= 4) {
        rgb = cmyk_to_rgb(c[0], c[1], c[2], c[3]);
      } else {
        rgb = n == 3 ? first_three_as_rgb(c) : gray_to_rgb(c[0]);
      }
      return true;
    case kFamilyLab:
      if (n < 3) return false;
      rgb = lab_to_rgb(c[0], c[1], c[2], cs);
      return true;
    case kFamilyICC:
      // With no matrix, or too few components, the ICC space falls back by its declared ncomp.
      if (cs.has_icc_matrix && n >= 3) {
        rgb = icc_rgb_to_rgb(c, cs);
        return true;
      }
      if (cs.ncomp == 1) {
        rgb = gray_to_rgb(c[0]);
        return true;
      }
      if (cs.ncomp == 3 && n >= 3) {
        rgb = first_three_as_rgb(c);
        return true;
      }
      if (cs.ncomp == 4 && n >= 4) {
        rgb = cmyk_to_rgb(c[0], c[1], c[2], c[3]);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void space_color_to_rgb(const KorColorSpaceDef& cs, const std::vector<float>& comps,
                        uint32_t& rgb) {
  if (comps.empty()) return;

  int f = cs.family;
  // An uncoloured pattern gives its colour in the underlying space.
  if (f == kFamilyPattern && cs.alt_family != kFamilyNone) f = cs.alt_family;
  if (f == kFamilyICC) {
    // With a matrix, three components stay ICC so that the curves and matrix are used. Gray and
    // CMYK profiles go through the device formulas.
    if (cs.has_icc_matrix) {
      if (cs.ncomp == 1) f = kFamilyGray;
      if (cs.ncomp == 4) f = kFamilyCMYK;
    } else if (cs.ncomp == 1) {
      f = kFamilyGray;
    } else if (cs.ncomp == 3) {
      f = kFamilyRGB;
    } else if (cs.ncomp == 4) {
      f = kFamilyCMYK;
    }
  } else if (f == kFamilySeparation || f == kFamilyDeviceN) {
    if (convert_through_tint(cs, comps, rgb)) return;
    if (cs.alt_family != kFamilyNone) f = cs.alt_family;
  } else if (f == kFamilyIndexed) {
    // No lookup table is kept: the index itself is converted as a colour of the base.
    if (cs.alt_family != kFamilyNone) f = cs.alt_family;
  }

  // When alt_family is kFamilyNone, the second call reaches the default case and fails.
  if (components_to_rgb(f, comps, cs, rgb) || components_to_rgb(cs.alt_family, comps, cs, rgb)) {
    return;
  }
  // Last resort: the component count alone decides, with four or more read as CMYK.
  if (comps.size() >= 4) {
    rgb = cmyk_to_rgb(comps[0], comps[1], comps[2], comps[3]);
  } else if (comps.size() == 3) {
    rgb = first_three_as_rgb(comps);
  } else {
    rgb = gray_to_rgb(comps[0]);
  }
}

}  // namespace KorExtract
