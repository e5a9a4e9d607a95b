// Tint transforms: reading sampled (type 0) and exponential (type 2) functions into a
// KorColorSpaceDef and evaluating them at one input. Other types are not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fonts/color_space_def.h"

namespace KorExtract {

class KorPdfDocument;

// Fills the function members of cs from a function dictionary (and a sampled function's
// stream bytes); leaves cs untouched when the function cannot be read. inputs and outputs are
// what the colour space expects, 0 when unknown.
void parse_function(const std::string& dict_text, const std::vector<uint8_t>& sample_bytes,
                    int inputs, int outputs, KorColorSpaceDef& cs);

// value_text is the tint-transform element of a colour-space array: "N G R" or an inline
// dictionary. depth is the colour-space nesting depth of the caller.
void load_function_object(const std::string& value_text, KorPdfDocument* doc, int inputs,
                          int outputs, KorColorSpaceDef& cs, int depth);

// The function of cs at x: true with function_outputs values in out; false when cs holds no
// function that can be evaluated at one input.
bool eval_pdf_function(const KorColorSpaceDef& cs, float x, std::vector<float>& out);

}  // namespace KorExtract
