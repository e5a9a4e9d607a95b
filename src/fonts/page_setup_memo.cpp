/*
 * Keeps, per thread, which memo answers for which document and page. A Scope installs its memo and
 * restores the previous three values when destroyed, so nested scopes unwind in order.
 */
#include "fonts/page_setup_memo.h"

namespace KorExtract {
namespace {

thread_local PageSetupMemo* t_memo = nullptr;
thread_local const KorPdfDocument* t_doc = nullptr;
thread_local int t_page = -1;

}  // namespace

PageSetupMemo::Scope::Scope(PageSetupMemo& memo, const KorPdfDocument& doc, int page_index)
    : previous_memo_(t_memo), previous_doc_(t_doc), previous_page_(t_page) {
  t_memo = &memo;
  t_doc = &doc;
  t_page = page_index;
}

PageSetupMemo::Scope::~Scope() {
  t_memo = previous_memo_;
  t_doc = previous_doc_;
  t_page = previous_page_;
}

PageSetupMemo* PageSetupMemo::current(const KorPdfDocument& doc, int page_index) {
  // A memo answers only for the exact document and page its scope named; any other page gets null.
  return t_doc == &doc && t_page == page_index ? t_memo : nullptr;
}

}  // namespace KorExtract
