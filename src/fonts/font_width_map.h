// Advance widths of one font, by character code: FontWidthMap, named with the other font
// values that a document hands out in pdf/font_value_maps.h.
#pragma once

#include "pdf/font_value_maps.h"
