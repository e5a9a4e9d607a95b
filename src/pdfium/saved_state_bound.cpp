// A bound on the graphics states that MuPDF's drawing of one content run keeps saved at once.
// MuPDF keeps them in one array that grows with every q: 600,000 q on a page asked for one block
// beyond kMaxMupdfAllocationBytes, and the page failed as if memory had run out. MuPDF has no
// hook for it, so every run processor it makes (for a page's content, its annotations, a Type3
// glyph, and the layer's own object collection) is made through the wrapper below, which the
// linker puts in place of pdf_new_run_processor (CMakeLists.txt): past kMaxRunSavedStates open
// states, a q and its matching Q are ignored, the rule the content interpreter applies.
#include <array>
#include <cstddef>

#include "pdfium/fpdf_internal.h"
#include "pdfium/pdfium_limits.h"

extern "C" {
pdf_processor* __real_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm,
                                            const char* usage, pdf_gstate* gstate,
                                            fz_default_colorspaces* default_cs,
                                            fz_cookie* cookie);
pdf_processor* __wrap_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm,
                                            const char* usage, pdf_gstate* gstate,
                                            fz_default_colorspaces* default_cs,
                                            fz_cookie* cookie);
}

namespace {

using Operator = void (*)(fz_context*, pdf_processor*);

// One run processor of the thread: its states saved and ignored, and its own handlers.
struct BoundedRun {
  pdf_processor* proc;
  size_t open;
  size_t ignored;
  Operator q;
  Operator Q;
  Operator drop;
};

// Processors live on the thread that made them and nest only as deep as runs nest inside runs
// (a Type3 glyph inside a page's text): a few at a time.
using KvFpdf::kMaxNestedRuns;
thread_local std::array<BoundedRun, kMaxNestedRuns> runs;
thread_local size_t run_count = 0;

BoundedRun* find_run(pdf_processor* proc) {
  for (size_t i = run_count; i > 0; --i) {
    if (runs[i - 1].proc == proc) return &runs[i - 1];
  }
  return nullptr;
}

void bounded_q(fz_context* ctx, pdf_processor* proc) {
  BoundedRun* run = find_run(proc);
  if (run == nullptr) return;
  if (run->open >= KvFpdf::kMaxRunSavedStates) {
    ++run->ignored;
    return;
  }
  ++run->open;
  run->q(ctx, proc);
}

void bounded_Q(fz_context* ctx, pdf_processor* proc) {
  BoundedRun* run = find_run(proc);
  if (run == nullptr) return;
  if (run->ignored > 0) {
    --run->ignored;
    return;
  }
  if (run->open > 0) --run->open;
  run->Q(ctx, proc);
}

void forget_run(fz_context* ctx, pdf_processor* proc) {
  Operator drop = nullptr;
  if (BoundedRun* run = find_run(proc)) {
    drop = run->drop;
    *run = runs[--run_count];
  }
  if (drop != nullptr) drop(ctx, proc);
}

}  // namespace

pdf_processor* __wrap_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm,
                                            const char* usage, pdf_gstate* gstate,
                                            fz_default_colorspaces* default_cs,
                                            fz_cookie* cookie) {
  pdf_processor* proc =
      __real_pdf_new_run_processor(ctx, dev, ctm, usage, gstate, default_cs, cookie);
  if (run_count == kMaxNestedRuns) {
    pdf_drop_processor(ctx, proc);
    fz_throw(ctx, FZ_ERROR_GENERIC, "content runs nest more than %d deep",
             static_cast<int>(kMaxNestedRuns));
  }
  runs[run_count++] = BoundedRun{proc, 0, 0, proc->op_q, proc->op_Q, proc->drop_processor};
  proc->op_q = bounded_q;
  proc->op_Q = bounded_Q;
  proc->drop_processor = forget_run;
  return proc;
}
