// The check an incremental update passes before it is handed out: the new file read as a reader
// that trusts its cross-reference data reads it, not only by our own reader, which mends what it
// finds damaged and would hide a fault of the update.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace KorExtract {

class KorPdfDocument;
struct UpdateTrailer;

// What makes bytes, the document's file followed by one update written after trailer, read
// otherwise than the document: its "startxref" names no section of the update, an object that
// section lists does not begin at its offset with its number and generation, its /Prev does not
// reach the file's own newest section, its trailer names another catalog, information
// dictionary, identifier or encryption, or the new file has another page count. Empty when
// nothing does. The bytes are lent to the reading and handed back unchanged.
std::string update_fault(KorPdfDocument& doc, std::vector<uint8_t>& bytes,
                         const UpdateTrailer& trailer);

}  // namespace KorExtract
