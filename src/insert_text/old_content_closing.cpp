#include "insert_text/old_content_closing.h"

#include <stdexcept>

#include "extract/extract_limits.h"
#include "pdf/content_stream_end.h"

namespace Korvane {

OldContentClosing close_old_content(const std::vector<uint8_t>& content) {
  using namespace KorExtract;
  ContentEnd end = read_content_end(content);
  const GraphicsStateBalance& balance = end.balance;
  ContentOpenAtEnd& open = end.open;
  const ContentReaderStops& stops = end.stops;
  if (balance.unmatched_restores > limits::kMaxUnmatchedRestores) {
    throw std::runtime_error("its content restores " + std::to_string(balance.unmatched_restores) +
                             " graphics states it never saved");
  }
  if (balance.open_marked_content > limits::kMaxMarkedContentDepth) {
    throw std::runtime_error("its content leaves " + std::to_string(balance.open_marked_content) +
                             " marked-content sequences open");
  }
  if (open.inline_image) {
    throw std::runtime_error(
        "its content ends inside an inline image, whose data would take in the new text");
  }
  if (stops.endstream != ContentReaderStops::kNone) {
    throw std::runtime_error("its content holds the keyword endstream at byte " +
                             std::to_string(stops.endstream) +
                             ", where MuPDF stops reading the page");
  }
  if (stops.short_operator != ContentReaderStops::kNone) {
    const std::string op(content.begin() + static_cast<std::ptrdiff_t>(stops.short_operator),
                         content.begin() + static_cast<std::ptrdiff_t>(stops.short_operator_end));
    throw std::runtime_error("its operator " + op + " at byte " +
                             std::to_string(stops.short_operator) +
                             " lacks operands, and poppler stops reading the page there");
  }
  // The driver's wrapper "\nQ\n" comes between: its line end ends a comment, and a pending
  // escape takes one of its bytes; inside a string or a container its Q restores nothing. To
  // MuPDF, each container's closing may be one more syntax error, and so may that Q where it
  // stands bare in a container.
  const bool in_string = open.string_depth > 0 || open.hex_string;
  const bool wrapper_restores = !in_string && open.containers.empty();
  const size_t added_errors =
      open.containers.size() + (!open.containers.empty() && !in_string ? 1 : 0);
  if (stops.syntax_errors + added_errors >= kReaderSyntaxErrorLimit) {
    std::string reason =
        "its content holds " + std::to_string(stops.syntax_errors) + " syntax errors, and ";
    if (added_errors > 0) {
      reason += "closing what it leaves open may add " + std::to_string(added_errors) + ": ";
    }
    throw std::runtime_error(reason + "MuPDF stops reading a page at " +
                             std::to_string(kReaderSyntaxErrorLimit));
  }
  open.comment = false;
  open.string_escape = false;

  OldContentClosing closing;
  closing.unmatched_restores = balance.unmatched_restores;
  closing.prefix = closing_bytes(open);
  if (!closing.prefix.empty()) closing.prefix += '\n';
  // Marked content first: a sequence the old content opened would hide the new text (optional
  // content) or replace it (/ActualText). Then the states left open, so that the new text is
  // drawn in the page's own coordinates.
  const size_t restores = balance.left_open + (wrapper_restores ? 0 : 1);
  closing.prefix.reserve(closing.prefix.size() + 4 * balance.open_marked_content + 2 * restores);
  for (size_t i = 0; i < balance.open_marked_content; ++i) closing.prefix += "EMC\n";
  for (size_t i = 0; i < restores; ++i) closing.prefix += "Q\n";
  return closing;
}

}  // namespace Korvane
