/*
 * Starts the page-services library at most once per service, each through its own once flag; a
 * ready flag turns true only after its start returns, and only the renderer's start registers
 * teardown at exit.
 */
#include "pdfium/pdfium_init.h"

#include <cstdlib>
#include <mutex>

#include "pdfium/fpdf.h"

namespace korvane {
namespace {

std::once_flag preview_once;
bool pdfium_preview_ready = false;
std::once_flag drawings_once;
bool pdfium_drawings_ready = false;

void init_pdfium_once() {
  FPDF_InitLibrary();
  std::atexit(pdfium_destroy_at_exit);
  pdfium_preview_ready = true;
}

void pdfium_drawings_init_once() {
  FPDF_InitLibrary();
  pdfium_drawings_ready = true;
}

}  // namespace

void pdfium_destroy_at_exit() { FPDF_DestroyLibrary(); }

bool pdfium_preview_start() {
  // call_once orders the flag's write before this read.
  std::call_once(preview_once, init_pdfium_once);
  return pdfium_preview_ready;
}

bool pdfium_drawings_start() {
  std::call_once(drawings_once, pdfium_drawings_init_once);
  return pdfium_drawings_ready;
}

}  // namespace korvane
