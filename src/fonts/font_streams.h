// The content of a stream that a font reader needs (CMaps, font programs, CID-to-glyph tables).
#pragma once

#include <cstdint>
#include <vector>

#include "pdf/document.h"

namespace KorExtract {

// The decoded stream; the stored bytes when decoding gives nothing (an unsupported filter
// over plain data is common enough to be worth a try).
std::vector<uint8_t> font_stream_content(KorPdfDocument& doc, const KorPdfObject& obj);

}  // namespace KorExtract
