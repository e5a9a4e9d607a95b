// Once-only start of the page-services library for the renderer and the drawings lister. Each
// service starts the library itself on its first use; nothing happens at import, and no
// service tears the library down while the process runs.
#pragma once

namespace korvane {

// Runs the renderer's start (once per process: FPDF_InitLibrary, the teardown registered to
// run at exit) and tells whether it completed.
bool pdfium_preview_start();
// The same for the drawings lister (FPDF_InitLibrary only).
bool pdfium_drawings_start();

// The exit handler the renderer registers.
void pdfium_destroy_at_exit();

}  // namespace korvane
