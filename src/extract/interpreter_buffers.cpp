#include "extract/interpreter_buffers.h"

#include <cstddef>
#include <utility>
#include <vector>

#include "extract/extract_limits.h"

namespace KorExtract {

namespace {

struct BufferSet {
  std::vector<ContentOperand> operands;
  std::vector<std::vector<uint8_t>> spare_string_bytes;
  std::vector<std::vector<ContentOperand>> spare_array_items;
  std::vector<GraphicsTextState> saved_states;
  std::vector<ShownGlyph> glyphs;
};

// One set per nesting level in use: a form called from the page borrows the next one. Freed
// at thread exit.
thread_local std::vector<BufferSet> kept_sets;

size_t operand_bytes(const ContentOperand& op);

size_t items_bytes(const std::vector<ContentOperand>& items) {
  size_t total = items.capacity() * sizeof(ContentOperand);
  for (const ContentOperand& item : items) total += operand_bytes(item);
  return total;
}

// Heap bytes an operand holds; array nesting is bounded by the lexer's depth limit.
size_t operand_bytes(const ContentOperand& op) {
  return op.name.capacity() + op.bytes.capacity() + op.raw.capacity() + items_bytes(op.items);
}

// In place: nothing here may allocate, as it runs while an exception unwinds too.
template <typename Buffer, typename Fits>
void keep_fitting(std::vector<Buffer>& spares, Fits fits) {
  size_t kept = 0;
  for (size_t i = 0; i < spares.size() && kept < limits::kMaxKeptSpareOperands; ++i) {
    if (!fits(spares[i])) continue;
    // Moving a vector onto itself would empty it.
    if (i != kept) spares[kept] = std::move(spares[i]);
    ++kept;
  }
  spares.erase(spares.begin() + static_cast<std::ptrdiff_t>(kept), spares.end());
}

template <typename T>
void drop_if_larger(std::vector<T>& buffer, size_t max_elements) {
  if (buffer.capacity() > max_elements) std::vector<T>().swap(buffer);
}

}  // namespace

ThreadBufferLoan::ThreadBufferLoan(InterpreterState& st) : st_(st) {
  // Room for every set up front: giving back must not allocate.
  kept_sets.reserve(limits::kMaxKeptBufferSets);
  if (kept_sets.empty()) return;
  BufferSet& set = kept_sets.back();
  st.operands = std::move(set.operands);
  st.spare_string_bytes = std::move(set.spare_string_bytes);
  st.spare_array_items = std::move(set.spare_array_items);
  st.saved_states = std::move(set.saved_states);
  st.glyphs = std::move(set.glyphs);
  kept_sets.pop_back();
}

ThreadBufferLoan::~ThreadBufferLoan() {
  if (kept_sets.size() >= limits::kMaxKeptBufferSets) return;
  st_.operands.clear();
  st_.saved_states.clear();
  keep_fitting(st_.spare_string_bytes, [](const std::vector<uint8_t>& bytes) {
    return bytes.capacity() <= limits::kMaxKeptOperandBytes;
  });
  keep_fitting(st_.spare_array_items, [](const std::vector<ContentOperand>& items) {
    return items_bytes(items) <= limits::kMaxKeptOperandBytes;
  });
  drop_if_larger(st_.saved_states, limits::kMaxKeptSavedStates);
  size_t code_points = 0;
  for (const ShownGlyph& glyph : st_.glyphs) code_points += glyph.code_points.capacity();
  if (code_points > limits::kMaxKeptGlyphs * 4) std::vector<ShownGlyph>().swap(st_.glyphs);
  drop_if_larger(st_.glyphs, limits::kMaxKeptGlyphs);
  kept_sets.push_back(BufferSet{std::move(st_.operands), std::move(st_.spare_string_bytes),
                                std::move(st_.spare_array_items), std::move(st_.saved_states),
                                std::move(st_.glyphs)});
}

}  // namespace KorExtract
