#include "support/qpdf_check.h"

#include <stdio.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>

namespace korvane_test {

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

QpdfReport qpdf_check(const std::string& path) {
  QpdfReport report;
  const std::string cmd = "qpdf --check '" + path + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return report;
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  report.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    for (size_t at = line.find(path); at != std::string::npos; at = line.find(path))
      line.replace(at, path.size(), "FILE");
    // Only the problems count: not the summary ("qpdf: errors detected") nor the facts.
    if (line.rfind("WARNING", 0) != 0 && line.rfind("ERROR", 0) != 0) continue;
    report.problems.insert(line);
  }
  return report;
}

}  // namespace korvane_test
