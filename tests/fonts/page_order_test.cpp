// Pages asked for in another order, or on several threads at once, get the same widths,
// vertical metrics and form maps as pages asked for one after another.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "fonts/form_xobject.h"
#include "pdf/document.h"
#include "support/corpus.h"

namespace KorExtract {
namespace {

// Everything compared for one page; the form map stays behind the shared pointer the document
// returns.
struct PageMaps {
  PageFontWidthMaps widths;
  PageFontVerticalMetricsMap vmetrics;
  std::shared_ptr<const PageFormXObjectMap> forms;
};

PageMaps page_maps(KorPdfDocument& doc, int page) {
  // Forms first, so that a form builder that touched the page caches would show.
  PageMaps m;
  m.forms = doc.get_page_form_xobject_map(page);
  m.widths = doc.get_page_font_width_map(page);
  m.vmetrics = doc.get_page_font_vertical_metrics_map(page);
  return m;
}

// Floats are compared with == on purpose: the same page must give bit-identical metrics whatever
// order or thread produced them.
bool same_metrics(const KorFontVerticalMetrics& a, const KorFontVerticalMetrics& b) {
  return a.ascent == b.ascent && a.descent == b.descent && a.font_name == b.font_name &&
         a.flags == b.flags && a.weight == b.weight && a.is_bold == b.is_bold &&
         a.is_italic == b.is_italic && a.is_serif == b.is_serif &&
         a.is_monospace == b.is_monospace;
}

// For maps whose values are pointers: a null on one side must be null on the other, and non-null
// values are compared by what they point to, since separate documents never share objects.
template <class Map>
void expect_same_shared(const Map& a, const Map& b, const std::string& where) {
  ASSERT_EQ(a.size(), b.size()) << where;
  for (const auto& [name, value] : a) {
    ASSERT_EQ(b.count(name), 1u) << where << " " << name;
    ASSERT_EQ(!value, !b.at(name)) << where << " " << name;
    if (value) EXPECT_TRUE(*value == *b.at(name)) << where << " " << name;
  }
}

void expect_same_metrics(const PageFontVerticalMetricsMap& a, const PageFontVerticalMetricsMap& b,
                         const std::string& where) {
  ASSERT_EQ(a.size(), b.size()) << where;
  for (const auto& [name, vm] : a) {
    ASSERT_EQ(b.count(name), 1u) << where << " " << name;
    EXPECT_TRUE(same_metrics(vm, b.at(name))) << where << " " << name;
  }
}

// Recurses through nested forms, comparing each per-font map of every form at every depth.
void expect_same_forms(const PageFormXObjectMap& a, const PageFormXObjectMap& b,
                       const std::string& where) {
  ASSERT_EQ(a.size(), b.size()) << where;
  for (const auto& [name, form] : a) {
    ASSERT_EQ(b.count(name), 1u) << where << " " << name;
    const KorFormXObject& other = b.at(name);
    const std::string at = where + "/" + name;
    EXPECT_EQ(form.obj_id, other.obj_id) << at;
    EXPECT_TRUE(*form.content == *other.content) << at;
    expect_same_shared(*form.font_unicode, *other.font_unicode, at + " unicode");
    expect_same_shared(*form.font_widths, *other.font_widths, at + " widths");
    expect_same_shared(*form.font_codespaces, *other.font_codespaces, at + " codespaces");
    EXPECT_EQ(*form.font_code_bytes, *other.font_code_bytes) << at;
    EXPECT_EQ(*form.font_matrices, *other.font_matrices) << at;
    expect_same_metrics(*form.font_vmetrics, *other.font_vmetrics, at);
    expect_same_forms(*form.nested, *other.nested, at);
  }
}

void expect_same_pages(const std::vector<PageMaps>& a, const std::vector<PageMaps>& b,
                       const std::string& what) {
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t page = 0; page < a.size(); ++page) {
    const std::string where = what + " page " + std::to_string(page);
    expect_same_shared(a[page].widths, b[page].widths, where + " widths");
    expect_same_metrics(a[page].vmetrics, b[page].vmetrics, where);
    expect_same_forms(*a[page].forms, *b[page].forms, where);
  }
}

// Opens its own document so that caches filled in one order cannot answer for another. Each result
// is stored at its page index, so the vector is in page order whatever order the pages were
// visited in.
std::vector<PageMaps> in_order(const std::string& path, const std::vector<int>& order) {
  auto doc = KorPdfDocument::open(path);
  std::vector<PageMaps> out(doc->count_pages());
  for (const int page : order) out[static_cast<size_t>(page)] = page_maps(*doc, page);
  return out;
}

// All threads share one document and one atomic counter; fetch_add hands each job to exactly one
// thread, and each job writes only its own slot of out. Example with 5 pages: job 0 fills page 4,
// job 4 fills page 0.
std::vector<PageMaps> on_threads(const std::string& path, int threads) {
  auto doc = KorPdfDocument::open(path);
  const int pages = static_cast<int>(doc->count_pages());
  std::vector<PageMaps> out(static_cast<size_t>(pages));
  std::atomic<int> next{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      // From the last page down, so that the threads meet fonts in yet another order.
      for (int job; (job = next.fetch_add(1)) < pages;) {
        out[static_cast<size_t>(pages - 1 - job)] = page_maps(*doc, pages - 1 - job);
      }
    });
  }
  // The joins must come before returning, because the workers capture out, next and doc by
  // reference.
  for (std::thread& w : workers) w.join();
  return out;
}

// Every real file of two pages or more: forwards, backwards and on eight threads.
TEST(PageOrder, SameMapsInEveryOrder) {
  size_t checked = 0;
  for (const std::string& path : korvane_test::corpus_files("real")) {
    auto probe = KorPdfDocument::open(path);
    const int pages = static_cast<int>(probe->count_pages());
    // With one page, forward and backward orders are the same, so there is nothing to compare.
    if (pages < 2) continue;
    std::vector<int> forward(static_cast<size_t>(pages));
    for (int i = 0; i < pages; ++i) forward[static_cast<size_t>(i)] = i;
    std::vector<int> backward(forward.rbegin(), forward.rend());
    // The forward run is the reference that both the backward and the threaded runs must match.
    const std::vector<PageMaps> first = in_order(path, forward);
    expect_same_pages(first, in_order(path, backward), path + " backward");
    expect_same_pages(first, on_threads(path, 8), path + " threads");
    ++checked;
  }
  // Requiring more than ten files keeps a missing or tiny corpus from passing without checking
  // anything.
  EXPECT_GT(checked, 10u);
}

}  // namespace
}  // namespace KorExtract
