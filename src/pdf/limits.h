// Limits of reading a file: objects, streams, cross-reference data and the page tree.
// Every value that bounds work on hostile input is defined once, in the lowest layer that
// needs it; one file a layer:
//   pdf/limits.h                 reading the file (this one)
//   cmap/cmap_limits.cpp         the setter of the ToUnicode CMap budget declared here
//   fonts/font_limits.h          font programs, colour and form resources of a page
//   extract/extract_limits.h     one page's interpretation: the content operands, graphics
//                                states, marked content and form calls that redaction shares
//   redact/redact_limits.h       one redaction call, beyond what it shares with extraction
//   insert_text/insert_limits.h  text insertion: font files and their charmaps
//   pdfium/pdfium_limits.h       page services: documents, bitmaps, page objects, drawings
// Tests may lower a limit through its setter; the defaults are what production uses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace KorExtract {
namespace limits {

// Object streams whose /Length or /DecodeParms lead into other object streams nest on the
// same thread; past this depth a further load gives up (the object reads as missing).
inline constexpr int kDefaultMaxObjStmNesting = 16;

// Filters in one /Filter chain; longer chains decode to nothing.
inline constexpr size_t kDefaultMaxFilterChain = 32;

// FlateDecode output: the first buffer is this many times the stream's size, at least the
// minimum; it doubles after running out of room while it is at most the ceiling, for at most
// this many attempts in all. The last capacity bounds one stream's output (about 1024x).
inline constexpr size_t kInflateFirstCapacityFactor = 4;
inline constexpr size_t kInflateMinFirstCapacity = 1024;
inline constexpr size_t kInflateDoublingCeiling = 134217728;
inline constexpr int kInflateMaxAttempts = 9;

// Output decoded to find where the Flate data of one inline image ends (content readers decode
// it to find the EI after it). Data that decodes to more ends where this much is decoded.
inline constexpr size_t kMaxInlineImageFlateBytes = size_t(16) << 20;

// Per-thread nesting of object streams currently being loaded.
int max_objstm_nesting();

// The output budget of one decode_stream call across its whole filter chain: the same bound
// the inflater places on a single FlateDecode stream of raw_size bytes.
size_t decode_output_budget(size_t raw_size);

// Test hooks: change a limit for the whole process; 0 (or a negative value) restores the default.
void set_max_objstm_nesting(int value);

// Bytes the cross-reference reader may pass over in one run (tables, trailers, stream
// dictionaries and data), as a multiple of the file size plus a floor. Sections of a chain
// may overlap one another; past the budget the chain is not followed further.
inline constexpr size_t kDefaultXrefWorkFactor = 8;
inline constexpr size_t kDefaultXrefWorkFloor = size_t(1) << 20;
inline size_t xref_work_budget(size_t file_size) {
  const size_t cap = SIZE_MAX / kDefaultXrefWorkFactor - kDefaultXrefWorkFloor;
  return (file_size > cap ? cap : file_size) * kDefaultXrefWorkFactor + kDefaultXrefWorkFloor;
}

// Code points that the sections of one ToUnicode CMap stream may store, over all its sections
// (a code mapped to n code points costs n; what "usecmap" copies is not counted). A section may
// hold 65,536 ranges of 65,536 codes each and a stream any number of sections; once the budget
// is spent the rest of the stream is not read.
inline constexpr size_t kDefaultMaxCMapValues = size_t(1) << 21;
size_t max_cmap_values();
void set_max_cmap_values(size_t value);

// Largest file that opening by path reads into memory; a larger size makes the file unreadable
// instead of an allocation failure.
inline constexpr unsigned long long kDefaultMaxBufferedFileBytes = 1ull << 36;

// Bytes the document's cache of objects read may keep (their text, stream data and the cache's
// own nodes); past it the least recently used go. A file of millions of small objects, each
// read once, would otherwise keep every one of them.
inline constexpr size_t kDefaultObjectCacheBytes = size_t(128) << 20;

// Bytes of object text that one object stream may hand out over the life of the document.
// An object is read once and then cached (read again only once the cache let it go), so real
// files stay near the stream's decoded size; a header whose many pairs share one offset would
// otherwise copy the same large text once per pair. Past the budget, further objects of that
// stream read as missing.
inline constexpr size_t kDefaultObjStmTextFactor = 2;
inline constexpr size_t kDefaultObjStmTextFloor = size_t(1) << 16;
inline size_t objstm_text_budget(size_t decoded_size) {
  return decoded_size * kDefaultObjStmTextFactor + kDefaultObjStmTextFloor;
}

// Kids the page-tree walk may visit in one run. A page reached twice is listed twice, so
// many nodes sharing one large /Kids array object would otherwise list pages quadratically.
inline constexpr size_t kDefaultPageTreeVisitFloor = size_t(1) << 18;
inline size_t page_tree_visit_budget(size_t file_size) {
  return file_size > SIZE_MAX - kDefaultPageTreeVisitFloor ? SIZE_MAX
                                                           : file_size + kDefaultPageTreeVisitFloor;
}

// Bytes that a literal string or comment which runs on may hide the end of an object ("endobj",
// "stream" or the next header) before that end counts after all. Keywords in real strings sit
// close to the string's end; a string that never closes must not make every object of a file
// run to the end of it.
inline constexpr size_t kMaxHiddenObjectEnd = 1024;

// Colour-space descriptions that name one another (by resource name or by reference) are
// followed this many levels deep; past it the space is unrecognised, so a description that
// refers to itself ends instead of recursing forever.
inline constexpr int kMaxColorSpaceDepth = 11;

// Inputs or outputs a colour space may ask of its tint function. The counts come from the file
// (an ICC stream's /N, a DeviceN name list) and size the function's default arrays; a space
// asking for more gets no function and is converted by its component count.
inline constexpr int kMaxFunctionArity = 256;

// Entries the cross-reference sections of one file may record, over all sections: a stream of
// a few kilobytes can declare millions of rows, and no file holds more objects than it has
// bytes to spare for them. Rows past the bound are not recorded.
inline constexpr size_t kDefaultXrefBytesPerEntry = 4;
inline constexpr size_t kDefaultXrefEntryFloor = size_t(1) << 16;
inline size_t max_xref_entries(size_t file_size) {
  return file_size / kDefaultXrefBytesPerEntry + kDefaultXrefEntryFloor;
}

// Decoded bytes of one cross-reference stream: its declared rows, no more of them than the file
// may record, each with the tag byte a PNG predictor adds, plus a margin for producers that pad
// the data. The rows past them are never read, so a stream that decodes to more counts as one
// that does not decode, and a stream of a few kilobytes declaring millions of rows is not
// inflated to their full size.
inline constexpr size_t kDefaultXrefStreamSlack = size_t(1) << 20;
inline size_t xref_stream_output_bound(size_t declared_rows, size_t row_width,
                                       size_t file_size) {
  const size_t cap = max_xref_entries(file_size);
  const size_t rows = declared_rows < cap ? declared_rows : cap;
  if (row_width >= SIZE_MAX / 2) return SIZE_MAX;
  const size_t stored_width = row_width + 1;
  if (rows > (SIZE_MAX - kDefaultXrefStreamSlack) / stored_width) return SIZE_MAX;
  return rows * stored_width + kDefaultXrefStreamSlack;
}

// Decoded bytes of object streams that one document keeps, over all of them. Each stream may
// inflate a thousandfold; past the budget a further stream is not kept and its objects read as
// missing.
inline constexpr size_t kDefaultObjStmKeepFactor = 16;
inline constexpr size_t kDefaultObjStmKeepFloor = size_t(256) << 20;
inline size_t objstm_keep_budget(size_t file_size) {
  const size_t cap = (SIZE_MAX - kDefaultObjStmKeepFloor) / kDefaultObjStmKeepFactor;
  return (file_size > cap ? cap : file_size) * kDefaultObjStmKeepFactor + kDefaultObjStmKeepFloor;
}

// Bytes that decoding with a document may produce for one call (pdf/decode_budget.h), streams
// of every kind together: pages sharing one stream that inflates a thousandfold would otherwise
// cost time quadratic in the file. A call that needs more fails with an error naming the
// budget. Decodes outside any call charge the document's own budget of the same size over its
// life; past it a stream decodes to nothing and callers fall back to its stored bytes.
inline constexpr size_t kDefaultDocumentDecodeFactor = 16;
inline constexpr size_t kDefaultDocumentDecodeFloor = size_t(256) << 20;
inline size_t call_decode_budget(size_t file_size) {
  const size_t cap = (SIZE_MAX - kDefaultDocumentDecodeFloor) / kDefaultDocumentDecodeFactor;
  return (file_size > cap ? cap : file_size) * kDefaultDocumentDecodeFactor +
         kDefaultDocumentDecodeFloor;
}

// Kids the page-tree walk may push in one run: twice the objects the file indexes, plus the
// floor of the visit budget. Each kid of a real tree is one object named once; nodes sharing one
// large /Kids array object would otherwise push it once per node.
inline size_t page_tree_kid_budget(size_t indexed_objects) {
  return indexed_objects > (SIZE_MAX - kDefaultPageTreeVisitFloor) / 2
             ? SIZE_MAX
             : indexed_objects * 2 + kDefaultPageTreeVisitFloor;
}

// Kids the walks of the page trees of every revision of a file may take in one call, over all
// revisions. A revision that changes a node has its whole tree walked again, so a file that
// adds a page in each revision costs the square of its pages; every kid is written in the file
// as a reference of at least six bytes.
inline constexpr size_t kDefaultRevisionPageTreeFloor = size_t(1) << 20;
inline size_t revision_page_tree_budget(size_t file_size) {
  return file_size / 4 + kDefaultRevisionPageTreeFloor;
}

// The largest object number that PDF readers accept (2^23 - 1): an update never numbers an
// object, nor declares a /Size, past it.
inline constexpr int kMaxObjectNumber = 8388607;

// An update in stream form lists the numbers between those it writes (one run) only while
// they are at most this many per object the file's index holds, plus the floor: a crafted
// file numbering one object 8,000,000 would otherwise cost megabytes of rows.
inline constexpr size_t kUpdateRunEntriesPerObject = 2;
inline constexpr size_t kUpdateRunEntriesFloor = size_t(1) << 12;

// Bytes before the "%PDF-" header that readers look through for it: a file whose header comes
// later has none they find.
inline constexpr size_t kPdfHeaderSearchBytes = 1024;

// Bytes one page's joined content may hold; streams that would pass it are left out.
inline constexpr size_t kMaxPageContentBytes = size_t(256) << 20;

// Levels of /Parent that page geometry follows up from a page; real trees are a few deep.
inline constexpr int kMaxPageParentDepth = 256;

}  // namespace limits
}  // namespace KorExtract
