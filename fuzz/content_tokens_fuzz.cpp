// The redaction token lexer over arbitrary bytes, driven by the rewriter's loop, each token
// written back in canonical form. No crash, hang or runaway memory; always progress.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "redact/content_tokens.h"
#include "redact/redact_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  korvane::Token token;
  std::string out;
  size_t pos = 0;
  while (pos < size) {
    const size_t next = korvane::next_content_token(data, pos, size, token);
    if (next <= pos || next > size) std::abort();
    pos = next;
    korvane::serialize_operand(out, token);
    if (out.size() > (size_t(1) << 20)) out.clear();
  }
  return 0;
}
