/*
 * Scope points thread-local variables at a memo and document and restores the previous pair when
 * destroyed, so scopes nest; current yields the memo only for the matching document, and slots are
 * allocated on the first keep.
 */
#include "pdf/object_memo.h"

#include <utility>

#include "pdf/object_cache.h"

namespace KorExtract {
namespace {

thread_local const ObjectMemo* t_memo = nullptr;
thread_local const KorPdfDocument* t_memo_doc = nullptr;

// Direct mapping: id 1030 lands in slot 6, as does id 6, so keeping one replaces the other.
size_t slot_of(int id) { return static_cast<unsigned>(id) % ObjectMemo::kSlots; }

}  // namespace

ObjectMemo::Scope::Scope(const ObjectMemo& memo, const KorPdfDocument& doc)
    : previous_memo_(t_memo), previous_doc_(t_memo_doc) {
  t_memo = &memo;
  t_memo_doc = &doc;
}

ObjectMemo::Scope::~Scope() {
  t_memo = previous_memo_;
  t_memo_doc = previous_doc_;
}

const ObjectMemo* ObjectMemo::current(const KorPdfDocument& doc) {
  return t_memo_doc == &doc ? t_memo : nullptr;
}

std::shared_ptr<const KorPdfObject> ObjectMemo::find(int id) const {
  if (!slots_ || id <= 0) return nullptr;
  const Slot& slot = (*slots_)[slot_of(id)];
  return slot.id == id ? slot.local : nullptr;
}

std::shared_ptr<const KorPdfObject> ObjectMemo::keep(
    int id, std::shared_ptr<const KorPdfObject> object) const {
  if (id <= 0 || !object || ObjectCache::cost(*object) > kMaxObjectBytes) return object;
  if (!slots_) slots_ = std::make_unique<std::array<Slot, kSlots>>();
  Slot& slot = (*slots_)[slot_of(id)];
  const KorPdfObject* raw = object.get();
  // The local block owns the shared pointer; copies of local count on the local block only.
  auto owner = std::make_shared<std::shared_ptr<const KorPdfObject>>(std::move(object));
  slot.id = id;
  // The aliasing constructor points at raw but counts on owner's block, which holds the single
  // reference to the original.
  slot.local = std::shared_ptr<const KorPdfObject>(std::move(owner), raw);
  return slot.local;
}

}  // namespace KorExtract
