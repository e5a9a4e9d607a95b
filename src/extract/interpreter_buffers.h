// Per-thread reuse of the interpreter's working buffers (operands, spare string and array
// buffers, shown glyphs, saved states) from one page or form call to the next, so that a
// worker extracting many pages stops allocating them afresh on every page.
#pragma once

#include "extract/interpreter_state.h"

namespace KorExtract {

// Hands a fresh InterpreterState the buffers this thread kept, and takes them back, emptied
// and within the kept-size limits, when it goes out of scope. Declare it after the state.
class ThreadBufferLoan {
 public:
  explicit ThreadBufferLoan(InterpreterState& st);
  ~ThreadBufferLoan();
  ThreadBufferLoan(const ThreadBufferLoan&) = delete;
  ThreadBufferLoan& operator=(const ThreadBufferLoan&) = delete;

 private:
  InterpreterState& st_;
};

}  // namespace KorExtract
