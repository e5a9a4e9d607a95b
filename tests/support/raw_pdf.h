// Hand-assembled PDF text, for cases that need sections the builder does not write: free
// entries, generations, stream rows of any type, links that loop or lead nowhere.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>

namespace korvane_test {

struct RawPdf {
  std::string s = "%PDF-1.7\n";
  std::map<int, size_t> off;  // the last header of each number

  size_t obj(int num, const std::string& body, int gen = 0) {
    off[num] = s.size();
    s += std::to_string(num) + " " + std::to_string(gen) + " obj\n" + body + "\nendobj\n";
    return off[num];
  }
  // A cross-reference stream object whose data is given as raw bytes.
  size_t xref_stream(int num, const std::string& dict, const std::string& data) {
    off[num] = s.size();
    s += std::to_string(num) + " 0 obj\n<< /Type /XRef " + dict + " /Length " +
         std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    return off[num];
  }
  // A classic section holding the given entry lines (subsection headers among them) and the
  // trailer; returns its offset.
  size_t table(const std::string& lines, const std::string& trailer) {
    const size_t at = s.size();
    s += "xref\n" + lines + "trailer\n" + trailer + "\n";
    return at;
  }
  // A subsection of one in-use entry for each object, at its last header.
  std::string listing(std::initializer_list<int> nums) const {
    std::string out;
    for (const int num : nums) out += std::to_string(num) + " 1\n" + entry(off.at(num), 'n');
    return out;
  }
  static std::string entry(size_t offset, char type, int gen = 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%010zu %05d %c \n", offset, gen, type);
    return buf;
  }
  void startxref(size_t at) { s += "startxref\n" + std::to_string(at) + "\n%%EOF\n"; }
};

// v as width bytes, big-endian: a field of a cross-reference stream row.
inline std::string be(uint64_t v, int width) {
  std::string out;
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

}  // namespace korvane_test
