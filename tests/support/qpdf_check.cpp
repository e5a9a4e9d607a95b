/*
 * Runs qpdf through popen and turns its text output into values tests can compare. qpdf_check
 * keeps the exit status and the set of WARNING and ERROR lines; qpdf_page_count keeps the last
 * all-digit line. write_bytes puts a test's bytes on disk first, since both commands read a path.
 */
#include "support/qpdf_check.h"

#include <stdio.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace korvane_test {

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  // ok is taken before fclose so the file is closed even after a short write; fclose can still
  // fail while flushing, so both results must hold.
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

QpdfReport qpdf_check(const std::string& path) {
  QpdfReport report;
  // 2>&1 sends stderr into the pipe, so warnings and errors are read with stdout.
  const std::string cmd = "qpdf --check '" + path + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return report;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  // A child ended by a signal reports -1 instead of an exit code.
  report.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // Every occurrence of the path becomes FILE, so the same problem in two files gives equal
    // lines.
    for (size_t at = line.find(path); at != std::string::npos; at = line.find(path))
      line.replace(at, path.size(), "FILE");
    // Only the problems count: not the summary ("qpdf: errors detected") nor the facts.
    if (line.rfind("WARNING", 0) != 0 && line.rfind("ERROR", 0) != 0) continue;
    // The set drops repeats and sorts, so comparisons ignore order and duplicates.
    report.problems.insert(line);
  }
  return report;
}

int qpdf_page_count(const std::string& path) {
  const std::string cmd = "qpdf --show-npages '" + path + "' 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return -1;
  std::string out;
  char buf[256];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  pclose(pipe);
  // The count is the last line; warnings go to stderr.
  std::istringstream lines(out);
  std::string line;
  int pages = -1;
  while (std::getline(lines, line)) {
    // At most nine digits, so stoi always fits an int; a later such line replaces an earlier one.
    if (!line.empty() && line.size() < 10 && line.find_first_not_of("0123456789") == std::string::npos)
      pages = std::stoi(line);
  }
  return pages;
}

}  // namespace korvane_test
