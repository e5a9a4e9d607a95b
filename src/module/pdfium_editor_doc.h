// PyPdfiumEditorDoc, the object behind the Python class PdfiumEditorDoc: one document of the
// page-services layer for page-level editing (importing pages, clearing a page, placing an
// RGBA image) and saving. Every method raises std::runtime_error with a fixed message (a save
// adds its reason). Call
// with the interpreter lock held; an instance is used by one thread at a time.
#pragma once

#include <pybind11/pybind11.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "pdfium/fpdf.h"

class PyPdfiumEditorDoc {
 public:
  // An empty document; when the library cannot make one, the object has no document and
  // later methods raise "Invalid document".
  PyPdfiumEditorDoc();
  // A copy of the bytes is loaded: the caller may drop its bytes object at once.
  explicit PyPdfiumEditorDoc(const pybind11::bytes& data);
  // The same for any object with the buffer protocol (bytearray, memoryview): its bytes, never
  // a path.
  explicit PyPdfiumEditorDoc(const pybind11::buffer& data);
  explicit PyPdfiumEditorDoc(const std::string& path);
  // The bytes loaded in place: holder keeps them, unchanged, for as long as the document
  // needs them.
  PyPdfiumEditorDoc(std::shared_ptr<const void> holder, const unsigned char* data, size_t size);
  ~PyPdfiumEditorDoc();
  PyPdfiumEditorDoc(const PyPdfiumEditorDoc&) = delete;
  PyPdfiumEditorDoc& operator=(const PyPdfiumEditorDoc&) = delete;

  // The editor's once-only start of the library.
  static void InitPdfium();

  void close();
  // Pages of src ("1,3,5-7"; empty for all) inserted in front of this document's pages; a
  // range the layer does not read (NUL included) is refused saying which part is wrong.
  void import_pages(PyPdfiumEditorDoc& src, const std::string& page_range);
  pybind11::bytes save();
  // Written beside path and renamed over it: a failure leaves an existing file as it was and
  // raises "Cannot open file for writing: " (the file could not be made) or "Cannot write
  // file: " (its bytes could not be written), with the path and the system's reason.
  void save_to_file(const std::string& path);
  // Removes every object of the page, the content MuPDF cannot read included, and takes its
  // annotations (form fields, notes) off it, so that it shows nothing; an index the
  // document does not have raises "Failed to load page: " and the reason, as
  // insert_image_rgba does, and a
  // content that cannot be written raises "Failed to generate page content: " and the reason.
  void clean_contents(int32_t page_index);
  // rect (x0, y0, x1, y1) in page space; x1 < x0 or y1 < y0 mirrors the image.
  void insert_image_rgba(int32_t page_index, int32_t width, int32_t height,
                         const pybind11::bytes& rgba, const std::array<float, 4>& rect);
  // Accepted and ignored: neither document changes.
  void show_pdf_page(int32_t page_index, PyPdfiumEditorDoc& src, int32_t src_page_index,
                     const std::array<float, 4>& rect, bool flag);

  FPDF_DOCUMENT doc = nullptr;

 private:
  // Loads a copy of size bytes at data (the constructors from bytes).
  void load_copy(const char* data, size_t size);
  // The whole document as a full save; throws "FPDF_SaveAsCopy failed: " and the reason.
  std::string save_bytes();
};

// Registers the Python class PdfiumEditorDoc.
void init_pdfium_editor_doc(pybind11::module_& m);
