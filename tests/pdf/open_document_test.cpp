/*
 * Tests opening a document from a path or from memory. A path is read whole into memory and no
 * descriptor is kept, so truncating or rewriting the file afterwards does not change what the
 * document reads. Memory input is copied into the document's own buffer. Empty or non-PDF input
 * still opens, with no root and no pages, while a missing path, a directory, a FIFO or a device
 * gives an empty pointer and a reason in last_open_error(). The root-recovery and repair cases
 * check that a missing trailer root, a bad startxref value, broken table entries and untyped page
 * nodes still yield the one page with its newest content.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pdf/document.h"
#include "pdf/open_document.h"
#include "support/pdf_builder.h"
#include "support/scratch_dir.h"

namespace {

using korvane_test::Bytes;
using korvane_test::PdfBuilder;
using korvane_test::to_bytes;
using KorExtract::KorPdfDocument;

// A scratch directory for files written by one test; removed with its files afterwards.
class TempDir {
 public:
  // mkdtemp fills in the template in place, which is why the copy must be a mutable std::string;
  // if it fails, path_ is left empty.
  TempDir() {
    std::string tmpl = korvane_test::temp_template("open");
    const char* made = mkdtemp(tmpl.data());
    path_ = made ? made : "";
  }
  // Removal order matters because rmdir removes only empty directories: first the files, then the
  // subdirectories newest-first, then the root. The FIFO is listed with the files, so std::remove
  // unlinks it as well.
  ~TempDir() {
    for (const auto& f : files_) std::remove(f.c_str());
    for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) rmdir(it->c_str());
    rmdir(path_.c_str());
  }
  // Writing an existing name truncates and overwrites it, which the rewrite case relies on. The
  // path is recorded again on each write, so teardown may try to remove it more than once.
  std::string write(const std::string& name, const Bytes& bytes) {
    const std::string p = path_ + "/" + name;
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    files_.push_back(p);
    return p;
  }
  std::string make_dir(const std::string& name) {
    const std::string p = path_ + "/" + name;
    mkdir(p.c_str(), 0700);
    dirs_.push_back(p);
    return p;
  }
  // A named pipe is unlinked rather than rmdir'ed, so it goes into files_.
  std::string make_fifo(const std::string& name) {
    const std::string p = path_ + "/" + name;
    mkfifo(p.c_str(), 0600);
    files_.push_back(p);
    return p;
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::vector<std::string> files_;
  std::vector<std::string> dirs_;
};

// Catalog 1 leads to page tree 2, which leads to page 3, whose content stream 4 holds "BT (hi) Tj
// ET". The tests read that content back as "BT (hi) Tj ET\n". write_xref_table records each
// object's offset for the checks that follow.
PdfBuilder one_page_file() {
  PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  b.add_stream(4, "", to_bytes("BT (hi) Tj ET"));
  b.set_root(1);
  b.write_xref_table();
  return b;
}

// Checks how a path open is recorded: mapped_file.addr is the same pointer as data, filled equals
// the file size and fd is -1. owned stays empty because the bytes live in the mapped_file buffer,
// not in the copy used for memory input.
TEST(OpenDocument, PathIsReadWholeIntoMemory) {
  TempDir dir;
  const PdfBuilder b = one_page_file();
  const std::string path = dir.write("one.pdf", b.bytes());
  auto doc = KorPdfDocument::open(path);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(KorExtract::last_open_error().empty());
  EXPECT_EQ(doc->mapped_file.path, path);
  EXPECT_EQ(doc->mapped_file.fd, -1);  // nothing of the file is held open
  EXPECT_EQ(doc->mapped_file.filled, b.size());
  EXPECT_EQ(static_cast<const void*>(doc->data), doc->mapped_file.addr);
  EXPECT_TRUE(doc->owned.empty());
  ASSERT_EQ(doc->size, b.size());
  EXPECT_EQ(Bytes(doc->data, doc->data + doc->size), b.bytes());
  EXPECT_EQ(doc->root_id, 1);
  EXPECT_EQ(doc->page_ids, std::vector<int>{3});
  EXPECT_EQ(korvane_test::to_string(doc->get_page_content(0)), "BT (hi) Tj ET\n");
}

// Another program truncating or rewriting the file while the document is open: the document
// reads the bytes as they were at open. A mapping of the file died of SIGBUS here.
TEST(OpenDocument, FileChangedWhileOpenKeepsTheBytesOfTheOpen) {
  TempDir dir;
  const PdfBuilder b = one_page_file();
  // The first pass only truncates the file. The second pass also writes a shorter header-only file
  // under the same name. In both passes the page must still read from the bytes taken at open.
  for (const bool rewrite : {false, true}) {
    const std::string path = dir.write(rewrite ? "rewritten.pdf" : "truncated.pdf", b.bytes());
    auto doc = KorPdfDocument::open(path);
    ASSERT_TRUE(doc);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    if (rewrite) dir.write("rewritten.pdf", to_bytes("%PDF-1.4\n"));
    EXPECT_EQ(korvane_test::to_string(doc->get_page_content(0)), "BT (hi) Tj ET\n") << path;
  }
}

// The caller's vector is overwritten with 'x' right after the open. The page count still comes out
// as 1 because data points into doc->owned, the document's copy, and addr stays null since no file
// was read.
TEST(OpenDocument, FromMemoryCopiesTheBytes) {
  Bytes bytes = one_page_file().bytes();
  auto doc = KorPdfDocument::open_from_memory(bytes);
  ASSERT_TRUE(doc);
  bytes.assign(bytes.size(), 'x');
  EXPECT_EQ(doc->mapped_file.fd, -1);
  EXPECT_EQ(doc->mapped_file.addr, nullptr);
  EXPECT_EQ(doc->count_pages(), 1u);
  EXPECT_EQ(doc->data, doc->owned.data());
}

// Emptiness is not an open error. An empty file and empty memory both give a non-null document
// with size 0, root_id -1 and zero pages, and get_page_content(0) returns empty content instead of
// failing. Junk text opens the same way.
TEST(OpenDocument, EmptyInputs) {
  TempDir dir;
  auto doc = KorPdfDocument::open(dir.write("empty.pdf", {}));
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->size, 0u);
  EXPECT_EQ(doc->mapped_file.addr, nullptr);
  EXPECT_EQ(doc->root_id, -1);
  EXPECT_EQ(doc->count_pages(), 0u);

  auto mem = KorPdfDocument::open_from_memory({});
  ASSERT_TRUE(mem);
  EXPECT_EQ(mem->root_id, -1);
  EXPECT_EQ(mem->count_pages(), 0u);
  EXPECT_TRUE(mem->get_page_content(0).empty());

  auto junk = KorPdfDocument::open_from_memory(to_bytes("not a pdf at all"));
  ASSERT_TRUE(junk);
  EXPECT_EQ(junk->count_pages(), 0u);
}

// Each case checks only a prefix of the error text. The FIFO case pins just "open: " and no errno
// text, while /dev/zero must report the ENODEV text.
TEST(OpenDocument, UnreadablePathsGiveEmptyPointerAndTheReason) {
  TempDir dir;
  struct Case {
    std::string path;
    std::string error_prefix;
  };
  const std::vector<Case> cases = {
      {dir.path() + "/missing.pdf", "open: " + std::string(std::strerror(ENOENT))},
      {dir.make_dir("folder.pdf"), "open: " + std::string(std::strerror(EISDIR))},
      {dir.make_fifo("pipe.pdf"), "open: "},
      // A device reads on without an end.
      {"/dev/zero", "open: " + std::string(std::strerror(ENODEV))},
  };
  for (const auto& c : cases) {
    auto doc = KorPdfDocument::open(c.path);
    EXPECT_FALSE(doc) << c.path;
    // rfind(prefix, 0) may match only at position 0, so it returns 0 exactly when the message
    // starts with the prefix, and npos otherwise.
    EXPECT_EQ(KorExtract::last_open_error().rfind(c.error_prefix, 0), 0u)
        << c.path << ": " << KorExtract::last_open_error();
  }
}

// For a code that is not a known errno value, such as 123456, system_error_text must still return
// some text.
TEST(OpenDocument, SystemErrorTextIsTheSystemsText) {
  EXPECT_EQ(KorExtract::system_error_text(ENOENT), std::strerror(ENOENT));
  EXPECT_FALSE(KorExtract::system_error_text(123456).empty());
}

// None of these inputs has a cross-reference table, so the root comes from the text. If the last
// trailer has /Root, that is used. Otherwise the first "/Root" in the file decides, even when it
// is not followed by a reference. page_ids is {7} only when root 5 is found.
TEST(OpenDocument, RootRecovery) {
  struct Case {
    const char* name;
    std::string tail;  // appended after the objects; no cross-reference data names a root
    int root;
  };
  const std::string objects =
      "%PDF-1.4\n"
      "5 0 obj\n<< /Type /Catalog /Pages 6 0 R >>\nendobj\n"
      "6 0 obj\n<< /Type /Pages /Kids [7 0 R] >>\nendobj\n"
      "7 0 obj\n<< /Type /Page >>\nendobj\n";
  // Second case, traced: the last trailer "<< /Size 8 >>" has no /Root. The earlier trailer is not
  // consulted as a trailer, yet its "/Root 5 0 R" is the first in the file, so the root is 5. In
  // the third case the first match is "/Root x" inside a comment, which gives -1 even though a
  // usable reference follows it.
  const std::vector<Case> cases = {
      {"last trailer names the root", "trailer\n<< /Size 8 /Root 5 0 R >>\n", 5},
      {"earlier trailers are not tried; the first /Root of the file is",
       "trailer\n<< /Root 5 0 R >>\ntrailer\n<< /Size 8 >>\n", 5},
      {"first /Root of the file is unusable", "% /Root x\n/Root 5 0 R\ntrailer\n<< >>\n", -1},
      {"no /Root anywhere", "trailer\n<< /Size 8 >>\n", -1},
      {"no trailer keyword", "<< /Root 5 0 R >>\n", 5},
  };
  for (const auto& c : cases) {
    auto doc = KorPdfDocument::open_from_memory(to_bytes(objects + c.tail));
    EXPECT_EQ(doc->root_id, c.root) << c.name;
    EXPECT_EQ(doc->page_ids, c.root == 5 ? std::vector<int>{7} : std::vector<int>{}) << c.name;
  }
}

// Repair must rebuild xref_offsets to equal the builder's recorded offsets exactly, so every
// object is found at the byte where it was written.
TEST(OpenDocument, DamagedCrossReferenceOpensThroughRepair) {
  PdfBuilder b = one_page_file();
  Bytes bytes = b.bytes();
  // Point startxref into nowhere: the repair scan and the root recovery take over.
  const std::string text = korvane_test::to_string(bytes);
  const size_t at = text.rfind("startxref");
  ASSERT_NE(at, std::string::npos);
  // Everything before the last startxref is kept, so the original table and trailer are still in
  // the bytes; only the offset after startxref, 7, does not lead to them.
  const std::string damaged = text.substr(0, at) + "startxref\n7\n%%EOF\n";
  auto doc = KorPdfDocument::open_from_memory(to_bytes(damaged));
  EXPECT_EQ(doc->root_id, 1);
  EXPECT_EQ(doc->xref_offsets, b.offsets());
  EXPECT_EQ(doc->count_pages(), 1u);
  EXPECT_EQ(korvane_test::to_string(doc->get_page_content(0)), "BT (hi) Tj ET\n");
}

// Same-length replacement of the last occurrence of `from` (offsets after it stay right).
std::string replace_last(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.rfind(from);
  EXPECT_NE(at, std::string::npos) << from;
  EXPECT_EQ(from.size(), to.size());
  // If from is missing, the EXPECT above fails and the text is returned unchanged, so the case
  // still runs and reports its own failure too.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Damaged files whose pages are still there to be read: each must open with its one page and
// that page's newest content.
TEST(OpenDocument, DamagedFilesKeepTheirPages) {
  struct Case {
    const char* name;
    std::string file;
  };
  std::vector<Case> cases;
  {
    // The page's entry line cannot be read.
    PdfBuilder b = one_page_file();
    // xref_entry_line(...).substr(0, 18) takes the entry without its end-of-line bytes. That is a
    // 10-digit offset, a space, a 5-digit generation, a space and the type letter. Replacing the
    // first 10 characters with x's makes page 3's offset unreadable but keeps the line the same
    // length.
    const std::string line = korvane_test::xref_entry_line(b.offsets().at(3)).substr(0, 18);
    cases.push_back({"malformed entry line",
                     replace_last(korvane_test::to_string(b.bytes()), line,
                                  "xxxxxxxxxx" + line.substr(10))});
  }
  {
    // A second revision whose trailer lost its /Prev: the first table is never reached.
    PdfBuilder b = one_page_file();
    // The second write_xref_table appends a revision whose trailer points back with /Prev.
    // Renaming that key to the same-length /Xrev cuts the chain, so objects 1–4 appear only in the
    // table that is never reached.
    b.add_object(9, "(unrelated)");
    b.write_xref_table();
    cases.push_back(
        {"section the chain never reaches", replace_last(korvane_test::to_string(b.bytes()),
                                                         "/Prev", "/Xrev")});
  }
  {
    // A linearized file's first-page table written with zero offsets.
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
    b.add_stream(4, "", to_bytes("BT (hi) Tj ET"));
    b.set_root(1);
    // Every entry of objects 1–4 gets offset 0, the start of the file, so the objects can only be
    // found by scanning.
    for (int n = 1; n <= 4; ++n) b.override_offset(n, 0);
    b.write_xref_table();
    cases.push_back({"table of zero offsets", korvane_test::to_string(b.bytes())});
  }
  {
    // A page that does not say its type, and has no /Kids.
    PdfBuilder b;
    b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    // Neither the tree node nor page 3 has /Type. page_ids must still come out as {3}, so the node
    // without /Kids is taken as a page.
    b.add_object(2, "<< /Kids [3 0 R] /Count 1 >>");
    b.add_object(3, "<< /Parent 2 0 R /Contents 4 0 R >>");
    b.add_stream(4, "", to_bytes("BT (hi) Tj ET"));
    b.set_root(1);
    b.write_xref_table();
    cases.push_back({"page node without /Type", korvane_test::to_string(b.bytes())});
  }
  {
    // An update replaced the content, and the last "startxref" does not lead to its table (or
    // that table gives the content a wrong offset). The earlier table, and the first header of
    // the content, would give the old content.
    auto updated = [](bool misplaced) {
      PdfBuilder b;
      b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
      b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
      b.add_object(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
      b.add_stream(4, "", to_bytes("BT (old) Tj ET"));
      b.set_root(1);
      b.write_xref_table();
      b.add_stream(4, "", to_bytes("BT (hi) Tj ET"));
      if (misplaced) b.override_offset(4, 3);
      b.write_xref_table();
      return korvane_test::to_string(b.bytes());
    };
    const std::string text = updated(false);
    // The value starts 10 characters after "startxref\n". number is the offset of the newest
    // table, up to the next line feed.
    const size_t value = text.rfind("startxref\n") + 10;
    const std::string number = text.substr(value, text.find('\n', value) - value);
    const std::string tail = "startxref\n" + number;
    // Each replacement keeps the digit count of number, so replace_last's same-length rule holds
    // and no other offset moves. The three replacements are all '?' (not a number), all '9', and
    // zeros ending in 15, a small offset near the file's start.
    cases.push_back({"unreadable final startxref",
                     replace_last(text, tail, "startxref\n" + std::string(number.size(), '?'))});
    cases.push_back({"final startxref past the end",
                     replace_last(text, tail, "startxref\n" + std::string(number.size(), '9'))});
    cases.push_back({"final startxref at an object",
                     replace_last(text, tail, "startxref\n" + std::string(number.size() - 2, '0') +
                                                  "15")});
    cases.push_back({"wrong offset in the newest table", updated(true)});
  }
  // Every case must give exactly page 3 with the "hi" stream; reading the older table or the first
  // header of object 4 would give "old".
  for (const Case& c : cases) {
    auto doc = KorPdfDocument::open_from_memory(to_bytes(c.file));
    EXPECT_EQ(doc->page_ids, std::vector<int>{3}) << c.name;
    EXPECT_EQ(korvane_test::to_string(doc->get_page_content(0)), "BT (hi) Tj ET\n") << c.name;
  }
}

}  // namespace
