#include "module/pdfium_editor_doc.h"

#include <pybind11/stl.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "module/buffer_bytes.h"
#include "module/constructed_arg.h"
#include "pdf/atomic_file_write.h"

namespace py = pybind11;

namespace {

// The sink of FPDF_SaveAsCopy: the header first, so that the callback finds the bytes right
// behind the address it is given.
struct VectorFileWrite {
  FPDF_FILEWRITE header;
  std::string bytes;
  bool out_of_memory = false;
};

int append_to_vector_write_block(FPDF_FILEWRITE* header, const void* data, unsigned long size) {
  if (size == 0) return 1;
  auto* sink = reinterpret_cast<VectorFileWrite*>(header);
  try {
    sink->bytes.append(static_cast<const char*>(data), size);
  } catch (...) {
    sink->out_of_memory = true;
    return 0;  // the save fails; nothing may leave the callback
  }
  return 1;
}

// The memory of save(): the file is written straight into the bytes object, made at its
// length. Earlier the layer wrote the file into a buffer of its own, copied into the bytes
// object in one block: one box inserted on each file of the real corpus spent a fifth of its
// time in that copy (perf samples), and three passes took 15.2 thousand page faults instead
// of 10.6 (perf stat; a busy machine).
struct BytesReserve {
  PyObject* bytes = nullptr;  // owned
  bool out_of_memory = false;
};

unsigned char* reserve_bytes(void* user, size_t size) {
  auto* sink = static_cast<BytesReserve*>(user);
  if (size > static_cast<size_t>(PY_SSIZE_T_MAX)) {
    sink->out_of_memory = true;
    return nullptr;
  }
  Py_XDECREF(sink->bytes);
  sink->bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
  if (sink->bytes == nullptr) {
    PyErr_Clear();  // reported as std::bad_alloc once the layer returns
    sink->out_of_memory = true;
    return nullptr;
  }
  return reinterpret_cast<unsigned char*>(PyBytes_AS_STRING(sink->bytes));
}

struct PageCloser {
  void operator()(FPDF_PAGE page) const { FPDF_ClosePage(page); }
};
using PageHandle = std::unique_ptr<KvFpdfPage, PageCloser>;

struct ObjectDestroyer {
  void operator()(FPDF_PAGEOBJECT object) const { FPDFPageObj_Destroy(object); }
};
struct BitmapDestroyer {
  void operator()(FPDF_BITMAP bitmap) const { FPDFBitmap_Destroy(bitmap); }
};

std::once_flag editor_once;

}  // namespace

// A PdfiumEditorDoc argument (self or a source) whose constructor ran.
template <>
struct BoundClassName<PyPdfiumEditorDoc> {
  static constexpr char text[] = "PdfiumEditorDoc";
};

namespace {

using EditorArg = ConstructedArg<PyPdfiumEditorDoc>;

// A failure of the layer: memory exhaustion as such (MemoryError in Python), anything else
// with the operation's text, followed by the layer's reason when asked for.
[[noreturn]] void throw_layer_failure(const char* text, bool with_reason = false) {
  if (FPDF_GetLastError() == FPDF_ERR_MEMORY) throw std::bad_alloc();
  const std::string reason = with_reason ? KvFpdf_GetLastErrorText() : "";
  throw std::runtime_error(reason.empty() ? std::string(text) : text + (": " + reason));
}

// The page's objects written as its content. A refusal would leave the page as it was (the
// objects put on it dropped, those taken off it still drawn) while the call seemed to succeed.
void generate_content(FPDF_PAGE page) {
  if (!FPDFPage_GenerateContent(page)) {
    const std::string reason = KvFpdf_GetLastErrorText();
    throw_layer_failure(reason.empty() ? "Failed to generate page content"
                                       : ("Failed to generate page content: " + reason).c_str());
  }
}

}  // namespace

void PyPdfiumEditorDoc::InitPdfium() { std::call_once(editor_once, FPDF_InitLibrary); }

PyPdfiumEditorDoc::PyPdfiumEditorDoc() {
  InitPdfium();
  doc = FPDF_CreateNewDocument();
}

PyPdfiumEditorDoc::PyPdfiumEditorDoc(const py::bytes& data) {
  char* bytes = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(data.ptr(), &bytes, &size) != 0) throw py::error_already_set();
  load_copy(bytes, static_cast<size_t>(size));
}

PyPdfiumEditorDoc::PyPdfiumEditorDoc(const py::buffer& data) {
  const KorExtract::BufferBytes bytes(data);
  load_copy(bytes.data(), bytes.size());
}

void PyPdfiumEditorDoc::load_copy(const char* data, size_t size) {
  InitPdfium();
  // The layer parses its own copy of the bytes, which lives as long as the document.
  doc = FPDF_LoadMemDocument64(data, size, "");
  if (doc == nullptr) throw_layer_failure("FPDF_LoadMemDocument64 failed", true);
}

PyPdfiumEditorDoc::PyPdfiumEditorDoc(std::shared_ptr<const void> holder,
                                     const unsigned char* data, size_t size) {
  InitPdfium();
  doc = KvFpdf_LoadHeldMemDocument(std::move(holder), data, size, "");
  if (doc == nullptr) throw_layer_failure("FPDF_LoadMemDocument64 failed", true);
}

PyPdfiumEditorDoc::PyPdfiumEditorDoc(const std::string& path) {
  // The system would open the path cut at its first NUL, a file the caller did not name.
  if (path.find('\0') != std::string::npos) {
    throw py::value_error("path holds a NUL character");
  }
  InitPdfium();
  doc = FPDF_LoadDocument(path.c_str(), "");
  if (doc == nullptr) throw_layer_failure("FPDF_LoadDocument failed", true);
}

PyPdfiumEditorDoc::~PyPdfiumEditorDoc() { close(); }

void PyPdfiumEditorDoc::close() {
  if (doc != nullptr) FPDF_CloseDocument(doc);
  doc = nullptr;
}

void PyPdfiumEditorDoc::import_pages(PyPdfiumEditorDoc& src, const std::string& page_range) {
  if (doc == nullptr || src.doc == nullptr) throw std::runtime_error("Invalid document");
  // The layer reads the range as C text: one cut at a NUL would name other pages.
  if (page_range.find('\0') != std::string::npos) {
    throw std::runtime_error("FPDF_ImportPages failed: the page range holds a NUL character");
  }
  // Importing from itself goes through a saved copy inside the layer.
  if (!FPDF_ImportPages(doc, src.doc, page_range.empty() ? nullptr : page_range.c_str(), 0)) {
    throw_layer_failure("FPDF_ImportPages failed", true);
  }
}

std::string PyPdfiumEditorDoc::save_bytes() {
  VectorFileWrite sink;
  sink.header.version = 1;
  sink.header.WriteBlock = append_to_vector_write_block;
  if (!FPDF_SaveAsCopy(doc, &sink.header, 0)) {
    if (sink.out_of_memory) throw std::bad_alloc();
    throw_layer_failure("FPDF_SaveAsCopy failed", true);
  }
  return std::move(sink.bytes);
}

py::bytes PyPdfiumEditorDoc::save() {
  if (doc == nullptr) throw std::runtime_error("Invalid document");
  BytesReserve sink;
  const bool saved = KvFpdf_SaveAsCopyInto(doc, reserve_bytes, &sink) != 0;
  py::object bytes = py::reinterpret_steal<py::object>(sink.bytes);
  if (!saved) {
    if (sink.out_of_memory) throw std::bad_alloc();
    throw_layer_failure("FPDF_SaveAsCopy failed", true);
  }
  if (!bytes) return py::bytes("", 0);
  return py::reinterpret_steal<py::bytes>(bytes.release());
}

void PyPdfiumEditorDoc::save_to_file(const std::string& path) {
  // The system would cut the path at its first NUL and write a file the caller did not name.
  if (path.find('\0') != std::string::npos) {
    throw py::value_error("path holds a NUL character");
  }
  if (doc == nullptr) throw std::runtime_error("Invalid document");
  const std::string bytes = save_bytes();
  // The file may be the one this document was read from: the layer holds that file's bytes,
  // and the new file replaces it only once it is written whole.
  KorExtract::FileWriteFailure failure;
  if (!KorExtract::write_file_atomically(path, reinterpret_cast<const uint8_t*>(bytes.data()),
                                         bytes.size(), &failure)) {
    throw std::runtime_error((failure.writing ? "Cannot write file: "
                                              : "Cannot open file for writing: ") +
                             failure.reason);
  }
}

void PyPdfiumEditorDoc::clean_contents(int32_t page_index) {
  if (doc == nullptr) throw std::runtime_error("Invalid document");
  PageHandle page(FPDF_LoadPage(doc, page_index));
  if (!page) throw_layer_failure("Failed to load page", true);
  // Not object by object: the objects MuPDF lists are those it reads before anything it
  // cannot read (an image 70,000 pixels wide, a first stream whose data does not decode), and
  // removing those alone left the page drawing all it drew.
  KvFpdfPage_RemoveAllObjects(page.get());
  // An emptied page draws nothing: its annotations and form fields showed their text on it.
  if (!KvFpdfPage_RemoveAllAnnotations(page.get())) {
    throw_layer_failure("Failed to remove the page's annotations", true);
  }
  generate_content(page.get());
}

void PyPdfiumEditorDoc::insert_image_rgba(int32_t page_index, int32_t width, int32_t height,
                                          const py::bytes& rgba,
                                          const std::array<float, 4>& rect) {
  if (doc == nullptr) throw std::runtime_error("Invalid document");
  // The image is placed by width, height and corner: none may be anything but finite, or the
  // page's content would hold a number that has no PDF form.
  const float placement[] = {rect[0], rect[1], rect[2], rect[3], rect[2] - rect[0],
                             rect[3] - rect[1]};
  for (float value : placement) {
    if (!std::isfinite(value)) {
      throw std::invalid_argument("insert_image_rgba: the rectangle is not finite");
    }
  }
  PageHandle page(FPDF_LoadPage(doc, page_index));
  if (!page) throw_layer_failure("Failed to load page", true);
  char* pixels = nullptr;
  Py_ssize_t size = 0;
  if (PyBytes_AsStringAndSize(rgba.ptr(), &pixels, &size) != 0) throw py::error_already_set();
  // Checked before anything is allocated for the pixels, in 64 bits: width x height x 4 of
  // two int32 values does not fit 32. Sizes that are not positive fail as a bitmap below.
  const uint64_t needed = width > 0 && height > 0 ? static_cast<uint64_t>(width) *
                                                        static_cast<uint64_t>(height) * 4
                                                  : 0;
  if (static_cast<uint64_t>(size) < needed) throw std::runtime_error("RGBA buffer too small");
  std::unique_ptr<KvFpdfPageObject, ObjectDestroyer> image(FPDFPageObj_NewImageObj(doc));
  if (!image) throw std::runtime_error("Failed to create image object");
  std::unique_ptr<KvFpdfBitmap, BitmapDestroyer> bitmap(
      FPDFBitmap_CreateEx(width, height, FPDFBitmap_BGRA, nullptr, 0));
  if (!bitmap) throw std::runtime_error("Failed to create bitmap");
  auto* buffer = static_cast<unsigned char*>(FPDFBitmap_GetBuffer(bitmap.get()));
  const size_t stride = static_cast<size_t>(FPDFBitmap_GetStride(bitmap.get()));
  const auto* source = reinterpret_cast<const unsigned char*>(pixels);
  for (int32_t y = 0; y < height; ++y) {
    const unsigned char* src = source + static_cast<size_t>(y) * width * 4;
    unsigned char* dst = buffer + y * stride;
    for (int32_t x = 0; x < width; ++x, src += 4, dst += 4) {
      dst[0] = src[2], dst[1] = src[1], dst[2] = src[0], dst[3] = src[3];
    }
  }
  FPDF_PAGE pages[1] = {page.get()};
  if (!FPDFImageObj_SetBitmap(pages, 1, image.get(), bitmap.get())) {
    throw std::runtime_error("Failed to set bitmap");
  }
  bitmap.reset();  // the image keeps its own copy of the pixels
  const float w = rect[2] - rect[0], h = rect[3] - rect[1];
  FPDFPageObj_Transform(image.get(), w, 0, 0, h, rect[0], rect[1]);
  FPDFPage_InsertObject(page.get(), image.release());
  generate_content(page.get());
}

void PyPdfiumEditorDoc::show_pdf_page(int32_t, PyPdfiumEditorDoc&, int32_t,
                                      const std::array<float, 4>&, bool) {}

void init_pdfium_editor_doc(py::module_& m) {
  // Deallocated with the interpreter lock held (no lock release before the destructor), like
  // every other use of the layer here.
  py::class_<PyPdfiumEditorDoc>(m, "PdfiumEditorDoc")
      .def(py::init<>(), "An empty document.")
      .def(py::init<const py::bytes&>(),
           "The document held in the bytes.\nRaises RuntimeError \"FPDF_LoadMemDocument64 "
           "failed: \" and the reason (\"the document needs a password\" among them) for bytes "
           "that do not open.")
      // Before the path: the string overload would take a bytearray for a path.
      .def(py::init<const py::buffer&>(),
           "The document held in a bytearray, memoryview or other buffer, never taken for a "
           "path.\nRaises as for bytes.")
      .def(py::init<const std::string&>(),
           "The document in the file at the path, read whole now.\nRaises RuntimeError "
           "\"FPDF_LoadDocument failed\" (and a reason) for what does not open, ValueError for "
           "a path holding NUL.")
      .def("close", [](EditorArg self) { self->close(); },
           "Closes the document; returns None. A second close does nothing.")
      .def("import_pages", [](EditorArg self, EditorArg src,
                              const std::string& range) { self->import_pages(*src, range); },
           "Puts the pages of the document arg0 that the range arg1 names (\"1,3-5\", from 1; "
           "\"\" for all) in front of this document's pages; returns None.\nRaises "
           "RuntimeError \"FPDF_ImportPages failed: \" and which part of the range is wrong "
           "and why (a page 0, a page past the end, a range that runs backwards or is open, "
           "text that is no page number), \"Invalid document\" when either document is "
           "closed.")
      .def("save", [](EditorArg self) { return self->save(); },
           "Returns the whole document as bytes, which open with the pages the document "
           "holds.\nRaises RuntimeError \"FPDF_SaveAsCopy failed: ...\" (also for a file whose "
           "pages the editor reads otherwise than Document), or \"Invalid document\" once it "
           "is closed.")
      .def("save_to_file", [](EditorArg self, const std::string& path) { self->save_to_file(path); },
           "Writes the whole document to the path arg0, put in place once written whole; "
           "returns None.\nRaises RuntimeError \"Cannot open file for writing: ...\" or \"Cannot "
           "write file: ...\" (an existing file stays as it was) or \"Invalid document\", "
           "ValueError for NUL.")
      .def("clean_contents", [](EditorArg self, int32_t index) { self->clean_contents(index); },
           "Removes every object of the page arg0, what MuPDF cannot read included, and takes "
           "its annotations and form fields off it, so that it shows nothing; returns None.\n"
           "Raises RuntimeError \"Failed to load page: \" and the reason for a page the "
           "document does not have, \"Failed to generate page content: ...\", \"Invalid "
           "document\" once it is closed.")
      .def("insert_image_rgba",
           [](EditorArg self, int32_t page_index, int32_t width, int32_t height,
              const py::bytes& rgba, const std::array<float, 4>& rect) {
             self->insert_image_rgba(page_index, width, height, rgba, rect);
           },
           "Draws the RGBA pixels arg3 (arg1 x arg2, 4 bytes each, rows from the top) into "
           "arg4 = [x0, y0, x1, y1] in the default coordinates of page arg0; returns None.\n"
           "Raises RuntimeError (\"Failed to "
           "load page: ...\", \"RGBA buffer too small\", \"Failed to create bitmap\", \"Failed "
           "to generate page content\", \"Invalid document\"), ValueError for a rectangle "
           "that is not finite.")
      .def("show_pdf_page",
           [](EditorArg self, int32_t page_index, EditorArg src, int32_t src_page_index,
              const std::array<float, 4>& rect, bool flag) {
             self->show_pdf_page(page_index, *src, src_page_index, rect, flag);
           },
           "Does nothing; returns None.");
}
