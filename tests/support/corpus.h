// Where the shared read-only corpus of real PDF files lives.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace KorExtract {
class KorPdfDocument;
}

namespace korvane_test {

// The corpus root (holding real/ and bench/): $KORVANE_CORPUS_DIR, else ../shared/corpus next
// to the source tree. Empty when none exists.
std::string corpus_dir();

// Sorted paths of the *.pdf files in corpus_dir()/sub ("real" or "bench").
std::vector<std::string> corpus_files(const std::string& sub);

// Opens every file of the real and bench folders in turn and calls visit(doc, page, where) for
// each of its pages, where naming the file and page. Returns the paths that did not open.
std::vector<std::string> for_each_corpus_page(
    const std::function<void(KorExtract::KorPdfDocument&, int, const std::string&)>& visit,
    size_t* files = nullptr);

// Whole file contents; empty on failure.
std::vector<unsigned char> read_file_bytes(const std::string& path);

}  // namespace korvane_test
