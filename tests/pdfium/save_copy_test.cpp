// Full saves of the layer: a save that fails says why, and an encrypted file sent through
// repair (bytes before its header) saves when it needs no password to be read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pdfium/fpdf.h"
#include "support/corpus.h"
#include "support/pdf_builder.h"
#include "support/qpdf_check.h"
#include "support/requirements.h"
#include "support/save_sink.h"
#include "support/scratch_dir.h"

namespace {

using korvane_test::Bytes;

Bytes two_pages() {
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 5 0 R >>");
  b.add_object(4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 100] /Contents 5 0 R >>");
  b.add_stream(5, "", korvane_test::to_bytes("0 0 1 rg 10 10 50 50 re f"));
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

// pdf encrypted by qpdf (AES, 256 bits) with the owner password "owner" and user_password,
// behind a few lines of mail headers; empty when qpdf fails.
Bytes encrypted_behind_headers(const Bytes& pdf, const std::string& user_password) {
  korvane_test::ScratchDir dir("save-copy");
  const std::string plain = dir.file("plain.pdf"), locked = dir.file("locked.pdf");
  if (!korvane_test::write_bytes(plain, pdf)) return {};
  const std::string command = "qpdf --encrypt '" + user_password + "' owner 256 -- '" + plain +
                              "' '" + locked + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  Bytes out = korvane_test::to_bytes("From: someone\nSubject: the file\n\n");
  const Bytes file = korvane_test::read_file_bytes(locked);
  if (file.empty()) return {};
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

// The save's outcome and the layer's reason.
struct Outcome {
  bool saved;
  std::string reason;
  Bytes bytes;
};

Outcome save(const Bytes& input, const char* password, bool refuse = false) {
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(input.data(), input.size(), password);
  if (doc == nullptr) return {false, "not opened", {}};
  korvane_test::SaveSink sink;
  sink.refuse = refuse;
  const bool saved = FPDF_SaveAsCopy(doc, &sink.header, 0) != 0;
  Outcome outcome{saved, KvFpdf_GetLastErrorText(), sink.bytes};
  FPDF_CloseDocument(doc);
  return outcome;
}

TEST(SaveCopy, FailuresSayWhy) {
  FPDF_InitLibrary();
  const Outcome refused = save(two_pages(), nullptr, true);
  EXPECT_FALSE(refused.saved);
  EXPECT_EQ(refused.reason, "the sink refused the written bytes");

  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  const Bytes locked = encrypted_behind_headers(two_pages(), "user");
  ASSERT_FALSE(locked.empty());
  // Opened with its user password, the copy is not written without its encryption. How the
  // kept encryption fails (a password refused, or a copy that does not open at all) depends on
  // the keys qpdf chose.
  const Outcome outcome = save(locked, "user");
  EXPECT_FALSE(outcome.saved);
  EXPECT_EQ(outcome.reason.rfind("the written file ", 0), 0u) << outcome.reason;
}

TEST(SaveCopy, EncryptedFileBehindOtherBytesSaves) {
  FPDF_InitLibrary();
  KORVANE_REQUIRE_INPUT(korvane_test::qpdf_available(), "qpdf");
  const Bytes locked = encrypted_behind_headers(two_pages(), "");
  ASSERT_FALSE(locked.empty());
  const Outcome outcome = save(locked, "");
  ASSERT_TRUE(outcome.saved) << outcome.reason;
  FPDF_DOCUMENT copy =
      FPDF_LoadMemDocument64(outcome.bytes.data(), outcome.bytes.size(), nullptr);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(FPDF_GetPageCount(copy), 2);
  FPDF_PAGE page = FPDF_LoadPage(copy, 1);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(FPDF_GetPageWidthF(page), 300.0f);
  FPDF_ClosePage(page);
  FPDF_CloseDocument(copy);
}

}  // namespace
