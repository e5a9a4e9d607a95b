/*
 * Turns a text such as "1,3,5-7" into 0-based page indexes for a document of page_count pages.
 * parse_page_range splits the text at commas and trims spaces from each part, read_part splits a
 * part at its first "-", and read_page checks the digits and the bounds of one number. The first
 * failure stops the parse with pages emptied and a reason that quotes a short excerpt of the part.
 */
#include "pdfium/page_range.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "pdfium/pdfium_limits.h"

namespace KvFpdf {
namespace {

// Only the space character is removed; tabs and other blanks stay and then fail as non-digits.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A part as a reason quotes it: whole when short, else its start, cut between two characters
// (the text is the UTF-8 of a Python str), so that a huge range makes no huge message.
std::string quoted(std::string_view part) {
  constexpr size_t kShown = 40;
  size_t cut = std::min(part.size(), kShown);
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back until it falls on
  // a character's first byte.
  while (cut < part.size() && cut > 0 && (static_cast<unsigned char>(part[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  std::string text(1, '"');
  text.append(part.substr(0, cut));
  if (cut < part.size()) text.append("...");
  text.push_back('"');
  return text;
}

// A page number within [1, page_count]; false with the reason otherwise.
bool read_page(std::string_view digits, int page_count, int& page, std::string& reason) {
  const bool all_digits =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!all_digits) {
    reason = quoted(digits) + " is not a page number";
    return false;
  }
  // Leading zeros are accepted ("007" is page 7). A number too large for an int gives
  // result_out_of_range and is reported as past the end.
  const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), page);
  if (read.ec == std::errc() && page == 0) {
    reason = "page 0 does not exist: pages count from 1";
    return false;
  }
  if (read.ec != std::errc() || page > page_count) {
    reason = "page " + std::string(digits) + " is past the end: the source document has " +
             std::to_string(page_count) + (page_count == 1 ? " page" : " pages");
    return false;
  }
  return true;
}

// One part between commas: a page, or a span "first-last".
bool read_part(std::string_view part, int page_count, int& first, int& last,
               std::string& reason) {
  // Only the first dash splits the part. "-5" fails for an empty first page, and "1-2-3" fails
  // because a dash remains after the split.
  const size_t dash = part.find('-');
  if (dash == std::string_view::npos) {
    if (!read_page(part, page_count, first, reason)) return false;
    last = first;
    return true;
  }
  const std::string_view from = trimmed(part.substr(0, dash));
  const std::string_view to = trimmed(part.substr(dash + 1));
  if (from.empty()) {
    reason = quoted(part) + " has no first page before its \"-\"";
    return false;
  }
  if (to.empty()) {
    reason = quoted(part) + " has no last page after its \"-\"";
    return false;
  }
  if (to.find('-') != std::string_view::npos) {
    reason = quoted(part) + " holds more than one \"-\"";
    return false;
  }
  if (!read_page(from, page_count, first, reason) || !read_page(to, page_count, last, reason)) {
    return false;
  }
  if (last < first) {
    reason = quoted(part) + " runs backwards: its last page comes before its first";
    return false;
  }
  return true;
}

}  // namespace

bool parse_page_range(const std::string& text, int page_count, std::vector<int>& pages,
                      std::string& reason) {
  pages.clear();
  reason.clear();
  // Any NUL byte in the string rejects the whole range.
  if (text.find('\0') != std::string::npos) {
    reason = "the range holds a NUL character";
    return false;
  }
  const std::string_view all(text);
  size_t start = 0;
  // number counts parts from 1 so the message can name the empty one: "1," fails on part 2.
  for (int number = 1;; ++number) {
    const size_t comma = all.find(',', start);
    const std::string_view part =
        trimmed(all.substr(start, comma == std::string_view::npos ? all.npos : comma - start));
    if (part.empty()) {
      reason = "part " + std::to_string(number) + " of the range is empty";
      pages.clear();
      return false;
    }
    int first = 0, last = 0;
    if (!read_part(part, page_count, first, last, reason)) {
      pages.clear();
      return false;
    }
    // Both ends lie in [1, page_count] with last >= first, so the span is at least 1 and cannot
    // overflow. The check runs before any push, so pages never grows past kMaxRangePages.
    if (pages.size() + static_cast<size_t>(last - first + 1) > kMaxRangePages) {
      reason = "the range names more than " + std::to_string(kMaxRangePages) + " pages";
      pages.clear();
      return false;
    }
    // Duplicates and order are kept as given: "2,1,2" gives 1, 0, 1.
    for (int page = first; page <= last; ++page) pages.push_back(page - 1);
    if (comma == std::string_view::npos) return true;
    start = comma + 1;
  }
}

}  // namespace KvFpdf
