// A worker thread's own shelf of the objects it read last from one document. Every page of a
// whole-document call reads the same fonts, resources and page-tree nodes some 80 times; from
// the document's object cache each read takes its lock and counts a reference on a block that
// all workers touch, so the cores queue on the same cache lines. A read that finds the object
// here takes no lock, and the pointer it returns counts its references on a block of this
// thread's own. Only small objects are kept, and only as many as there are slots; everything
// kept goes with the memo, which lives for one call. get_all_text, 8 cores (load 8-9 from
// other jobs, builds with and without the memo alternating, 10 calls each): median wall
// source2e.pdf 0.160 s with it, 0.187 s without; pgfmanual.pdf 0.227 s against 0.279 s; it
// halves the voluntary switches per call.
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "pdf/pdf_object.h"

namespace KorExtract {

class KorPdfDocument;

class ObjectMemo {
 public:
  ObjectMemo() = default;
  // A copy starts empty: each worker thread holds its own copy of the job and so of its memo.
  ObjectMemo(const ObjectMemo&) {}
  ObjectMemo(ObjectMemo&&) = default;
  ObjectMemo& operator=(const ObjectMemo&) = delete;

  // While a scope lives, reads of doc on this thread consult memo first and record into it.
  // The memo's slots are its own even when it is reached through a const job.
  class Scope {
   public:
    Scope(const ObjectMemo& memo, const KorPdfDocument& doc);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    const ObjectMemo* previous_memo_;
    const KorPdfDocument* previous_doc_;
  };

  // The memo of doc on this thread, or null.
  static const ObjectMemo* current(const KorPdfDocument& doc);

  // The kept object id, or null.
  std::shared_ptr<const KorPdfObject> find(int id) const;
  // Keeps a small object (replacing what its slot held) and returns the pointer to hand out
  // instead of object: the same object, its references counted on this thread's block.
  std::shared_ptr<const KorPdfObject> keep(int id, std::shared_ptr<const KorPdfObject> object) const;

  static constexpr size_t kSlots = 512;  // direct-mapped by object number
  static constexpr size_t kMaxObjectBytes = size_t{16} << 10;

 private:
  struct Slot {
    int id = 0;
    std::shared_ptr<const KorPdfObject> local;
  };
  mutable std::unique_ptr<std::array<Slot, kSlots>> slots_;
};

}  // namespace KorExtract
