// Colour-space, PDF-function and ICC-profile reading of arbitrary bytes, each result converted
// to RGB: no crash, hang or runaway memory. Inputs that start like a PDF file are also opened
// and their first page's colour spaces read through the document.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "extract/content_operand.h"
#include "extract/operand_color.h"
#include "fonts/color_conversion.h"
#include "fonts/color_space.h"
#include "fonts/dict_entries.h"
#include "fonts/icc_profile.h"
#include "fonts/pdf_function.h"
#include "pdf/document.h"

namespace {

const float kProbes[] = {0.0f, 0.25f, 1.0f, -3.0f, 7.5f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};

void convert(const KorExtract::KorColorSpaceDef& cs) {
  std::vector<KorExtract::ContentOperand> operands;
  for (float v : kProbes) {
    KorExtract::ContentOperand op;
    op.kind = 0;
    op.number = v;
    operands.push_back(op);
    uint32_t rgb = 0;
    KorExtract::color_to_rgb(cs, operands, rgb);
    std::vector<float> out;
    (void)KorExtract::eval_pdf_function(cs, v, out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  const std::string text(bytes.begin(), bytes.end());

  const std::map<std::string, std::string> entries = KorExtract::parse_dict_entries(text);
  for (const auto& entry : entries) {
    convert(KorExtract::parse_color_space(entry.second, nullptr, entries, 0));
  }
  convert(KorExtract::parse_color_space(text, nullptr, entries, 0));

  // The text as a function dictionary, the same bytes as its samples.
  const int counts[][2] = {{1, 0}, {0, 4}, {2, 3}};
  for (const auto& count : counts) {
    KorExtract::KorColorSpaceDef cs;
    cs.family = KorExtract::kFamilySeparation;
    cs.alt_family = count[1] == 4 ? KorExtract::kFamilyCMYK : KorExtract::kFamilyNone;
    KorExtract::parse_function(text, bytes, count[0], count[1], cs);
    convert(cs);
  }

  KorExtract::KorColorSpaceDef icc;
  icc.family = KorExtract::kFamilyICC;
  icc.ncomp = 3;
  (void)KorExtract::read_icc_rgb_profile(bytes, icc);
  convert(icc);
  KorExtract::IccToneCurve curve;
  if (KorExtract::read_icc_curve(bytes, 0, bytes.size(), curve)) {
    for (float v : kProbes) (void)KorExtract::eval_icc_curve(curve, v);
  }

  if (text.rfind("%PDF", 0) == 0) {
    auto doc = KorExtract::KorPdfDocument::open_from_memory(bytes);
    if (doc && doc->count_pages() > 0) {
      for (const auto& entry : doc->get_page_color_space_map(0)) convert(entry.second);
    }
  }
  return 0;
}
