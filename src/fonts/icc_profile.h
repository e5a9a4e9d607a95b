// The few parts of an embedded ICC profile that RGB conversion uses: the colorant XYZ tags and
// the tone curves. Bounds are checked in 64 bits against the profile's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fonts/color_space_def.h"

namespace KorExtract {

// An XYZType tag: the first XYZ number, s15Fixed16.
bool read_icc_xyz_tag(const std::vector<uint8_t>& profile, size_t offset, size_t size, float& x,
                      float& y, float& z);

// A "curv" tag (identity, gamma or table) or a "para" tag of function type 0 (gamma). On
// failure curve is the identity.
bool read_icc_curve(const std::vector<uint8_t>& profile, size_t offset, size_t size,
                    IccToneCurve& curve);

// An "RGB " profile with all six colorant and curve tags: sets has_icc_matrix, icc_matrix and
// tone_curves of cs and gives true; otherwise cs is left as it was.
bool read_icc_rgb_profile(const std::vector<uint8_t>& profile, KorColorSpaceDef& cs);

}  // namespace KorExtract
