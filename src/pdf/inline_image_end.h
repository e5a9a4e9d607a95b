// Where an inline image (BI ... ID data EI) ends in content, as readers end it: they decode the
// data and look for EI after it, so bytes "EI" inside the data never end it, and an EI right
// after the data ("AEI", "~>EI") does.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KorExtract {

struct InlineImageSpan {
  size_t data_begin = 0;  // after ID and the one white-space unit (CR LF counts as one) after it
  size_t data_end = 0;    // where its decoding ends
  size_t end = 0;         // past the I of its EI; the end of the content when there is none
  bool closed = false;    // an ID and an EI were found, or the data broke off (end is there)
};

// The image whose keyword BI ends at pos. Its dictionary runs up to the keyword ID. The data
// then ends where its decoding ends: for a first filter whose data marks its end (ASCIIHex
// ">", ASCII85 "~>", Flate's last block, RunLength 128) at that mark or at the byte that
// cannot be decoded; unfiltered, after its rows (width x components x bits per component,
// rounded up to a byte, times height); otherwise after the /L (/Length) the image gives. EI
// is then the first "EI" from there on that a byte of 32 or below, "<", "/" or the end of the
// content follows. Where no end is known, the data ends at the first "EI" that white space or
// a delimiter precedes and follows (or the end of the content follows). Where the data holds a
// byte its filter cannot decode, the image ends after that byte without EI: the renderer
// drops the image there and reads the content on from that point.
InlineImageSpan inline_image_span(const uint8_t* data, size_t size, size_t pos);

}  // namespace KorExtract
