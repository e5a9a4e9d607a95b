// Reading what a verbatim save needs of one object (its header, where it ends or where its
// stream data begin, and three entries of its dictionary) straight from the file's bytes,
// without building the object. The library's parser builds and drops every value: for one
// inserted font on a small file, its width array alone made the save cost eight times the
// insertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace KvFpdf {

struct ScannedObject {
  int num = 0;
  int gen = 0;
  bool xref_stream = false;    // /Type /XRef
  bool object_stream = false;  // /Type /ObjStm
  size_t stream_data = 0;      // first byte of the stream data; 0 for an object without stream
  int64_t length = -1;         // the stream's /Length; -1 when the dictionary has none
  size_t end = 0;              // just after "endobj", for an object without stream
};

// The object whose header starts at offset (white space before it allowed). None when the
// object is not of the plain shape read here, where the library's parser is the judge: any
// token or structure it might read otherwise (an indirect or non-integer /Length, an
// indirect /Type, a name with # escapes, a /Linearized entry, a keyword other than true,
// false, null and R, nesting deeper than a few levels, "stream" not followed by a line end).
std::optional<ScannedObject> scan_plain_object(const unsigned char* data, size_t size,
                                               size_t offset);

}  // namespace KvFpdf
