// Importing pages walks the page trees as they are, whatever /Count they claim, and puts the
// pages at their place in one splice: nested trees, loops, and counts that lie. The pages keep
// what they show: their transparency group, and the source's layers with their settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfium/fpdf.h"
#include "pdfium/fpdf_internal.h"
#include "support/layer_pages.h"
#include "support/pdf_builder.h"
#include "support/save_sink.h"

namespace {

using korvane_test::Bytes;

// A document from its catalog's /Pages node (object 2) and further objects; pages are told
// apart by their widths.
Bytes tree(const std::string& root, const std::vector<std::pair<int, std::string>>& objects) {
  return korvane_test::page_tree_pdf(root, objects);
}

std::string page(int parent, int width) {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 " +
         std::to_string(width) + " 100] >>";
}

std::vector<int> widths(FPDF_DOCUMENT doc) { return korvane_test::layer_page_widths(doc); }

// Pages 110, 120 under node 3, then 130 under the root.
Bytes nested_dest() {
  return tree("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 3 >>",
              {{3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 >>"},
               {4, page(3, 110)}, {5, page(3, 120)}, {6, page(2, 130)}});
}

TEST(ImportPages, SourcePagesAreTheTreesNotItsCount) {
  FPDF_InitLibrary();
  struct Case {
    const char* name;
    Bytes source;
    const char* range;
    std::vector<int> imported;  // widths, in order; empty when refused
  };
  const Bytes claims = tree("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 9999999999 >>",
                            {{3, page(2, 210)}, {4, page(2, 220)}});
  // Node 3 lists the root again, and page 4 twice: the root is entered once, and the page
  // named twice is two pages, as the document core lists them.
  const Bytes loops = tree("<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 1 >>",
                           {{3, "<< /Type /Pages /Kids [2 0 R 4 0 R 4 0 R] /Count 1 >>"},
                            {4, page(3, 210)}, {5, page(2, 220)}});
  // A node without /Type but with /Kids, a page written in place, and a kid that is no page.
  const Bytes untyped = tree("<< /Type /Pages /Kids [3 0 R << /MediaBox [0 0 230 100] >> 7] >>",
                             {{3, "<< /Kids [4 0 R] >>"}, {4, page(3, 210)}});
  const Case cases[] = {
      {"a claimed count of ten billion, every page", claims, nullptr, {210, 220}},
      {"a claimed count of ten billion, one page", claims, "1", {210}},
      {"a claimed count of ten billion, a page beyond the tree", claims, "3", {}},
      {"a tree that loops", loops, nullptr, {210, 210, 220}},
      {"a tree that loops, ranges counting the page named twice", loops, "2-3", {210, 220}},
      {"untyped nodes and pages written in place", untyped, "2,1", {230, 210}},
  };
  for (const Case& c : cases) {
    FPDF_DOCUMENT src = FPDF_LoadMemDocument64(c.source.data(), c.source.size(), nullptr);
    FPDF_DOCUMENT dest = FPDF_CreateNewDocument();
    ASSERT_NE(src, nullptr) << c.name;
    const bool imported = FPDF_ImportPages(dest, src, c.range, 0) != 0;
    EXPECT_EQ(imported, !c.imported.empty()) << c.name;
    EXPECT_EQ(widths(dest), c.imported) << c.name;
    FPDF_CloseDocument(dest);
    FPDF_CloseDocument(src);
  }
}

TEST(ImportPages, PagesGoToTheirPlaceInNestedTrees) {
  FPDF_InitLibrary();
  const Bytes src_pdf = tree("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
                             {{3, page(2, 210)}, {4, page(2, 220)}});
  struct Case {
    int index;
    std::vector<int> widths;
  };
  const Case cases[] = {
      {0, {210, 220, 110, 120, 130}},  {1, {110, 210, 220, 120, 130}},
      {2, {110, 120, 210, 220, 130}},  {3, {110, 120, 130, 210, 220}},
      {99, {110, 120, 130, 210, 220}}, {-5, {210, 220, 110, 120, 130}},
  };
  for (const Case& c : cases) {
    const Bytes dest_pdf = nested_dest();
    FPDF_DOCUMENT src = FPDF_LoadMemDocument64(src_pdf.data(), src_pdf.size(), nullptr);
    FPDF_DOCUMENT dest = FPDF_LoadMemDocument64(dest_pdf.data(), dest_pdf.size(), nullptr);
    ASSERT_TRUE(FPDF_ImportPages(dest, src, nullptr, c.index)) << c.index;
    // The counts of the nodes are the pages under them: the layer finds each page by them.
    EXPECT_EQ(widths(dest), c.widths) << c.index;
    FPDF_CloseDocument(dest);
    FPDF_CloseDocument(src);
  }
}

TEST(ImportPages, DestinationCountsAreMadeTrue) {
  FPDF_InitLibrary();
  // The destination's root claims a million pages under a node that claims none.
  Bytes dest_pdf = tree("<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 1000000 >>",
                        {{3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 0 >>"},
                         {4, page(3, 110)}, {5, page(3, 120)}, {6, page(2, 130)}});
  const Bytes src_pdf = tree("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", {{3, page(2, 210)}});
  FPDF_DOCUMENT src = FPDF_LoadMemDocument64(src_pdf.data(), src_pdf.size(), nullptr);
  FPDF_DOCUMENT dest = FPDF_LoadMemDocument64(dest_pdf.data(), dest_pdf.size(), nullptr);
  ASSERT_TRUE(FPDF_ImportPages(dest, src, "1", 2));
  EXPECT_EQ(widths(dest), (std::vector<int>{110, 120, 210, 130}));
  FPDF_CloseDocument(dest);
  FPDF_CloseDocument(src);
}

// A document of one 200 x 100 page that draws, for each group k, a black square 20 wide at
// x = 20 k inside the group's marked content. Group k is object 10 + k, named names[k]; the
// catalog's /OCProperties is properties, written as given (none when empty).
Bytes layered(const std::vector<std::string>& names, const std::string& properties,
              const std::vector<std::pair<int, std::string>>& objects = {}) {
  std::string resources, content;
  for (size_t k = 0; k < names.size(); ++k) {
    const std::string group = std::to_string(10 + k);
    resources += "/L" + std::to_string(k) + " " + group + " 0 R ";
    content += "/OC /L" + std::to_string(k) + " BDC 0 g " + std::to_string(20 * k) +
               " 40 20 20 re f EMC\n";
  }
  std::vector<std::pair<int, std::string>> all = {
      {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
          "/Resources << /Properties << " + resources + ">> >> >>"}};
  for (size_t k = 0; k < names.size(); ++k) {
    all.push_back({static_cast<int>(10 + k), "<< /Type /OCG /Name (" + names[k] + ") >>"});
  }
  all.insert(all.end(), objects.begin(), objects.end());
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R" +
                      (properties.empty() ? "" : " /OCProperties " + properties) + " >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  for (const auto& [num, text] : all) b.add_object(num, text);
  b.add_stream(4, "", korvane_test::to_bytes(content));
  b.set_root(1);
  b.write_xref_table();
  return b.bytes();
}

// dest saved and opened again, as the copy's readers meet it.
Bytes saved(FPDF_DOCUMENT dest) {
  korvane_test::SaveSink sink;
  EXPECT_TRUE(FPDF_SaveAsCopy(dest, &sink.header, 0));
  return sink.bytes;
}

// For each of the page's squares, whether it shows.
std::vector<bool> squares_shown(const Bytes& file, int page_index, int squares) {
  FPDF_DOCUMENT doc = FPDF_LoadMemDocument64(file.data(), file.size(), nullptr);
  FPDF_PAGE page = FPDF_LoadPage(doc, page_index);
  FPDF_BITMAP bitmap = FPDFBitmap_CreateEx(200, 100, FPDFBitmap_BGRA, nullptr, 0);
  FPDFBitmap_FillRect(bitmap, 0, 0, 200, 100, 0xFFFFFFFF);
  FPDF_RenderPageBitmap(bitmap, page, 0, 0, 200, 100, 0, 0);
  const auto* pixels = static_cast<const unsigned char*>(FPDFBitmap_GetBuffer(bitmap));
  std::vector<bool> shown;
  for (int k = 0; k < squares; ++k) {
    shown.push_back(pixels[50 * FPDFBitmap_GetStride(bitmap) + (20 * k + 10) * 4] < 128);
  }
  FPDFBitmap_Destroy(bitmap);
  FPDF_ClosePage(page);
  FPDF_CloseDocument(doc);
  return shown;
}

// Every page of source imported into a new document, saved.
Bytes imported_whole(const Bytes& source) {
  FPDF_DOCUMENT src = FPDF_LoadMemDocument64(source.data(), source.size(), nullptr);
  FPDF_DOCUMENT dest = FPDF_CreateNewDocument();
  EXPECT_TRUE(FPDF_ImportPages(dest, src, nullptr, 0));
  Bytes out = saved(dest);
  FPDF_CloseDocument(dest);
  FPDF_CloseDocument(src);
  return out;
}

TEST(ImportPages, LayersShowAsInTheSource) {
  FPDF_InitLibrary();
  struct Case {
    const char* name;
    std::string properties;
    std::vector<bool> shown;
    std::vector<std::pair<int, std::string>> objects = {};
  };
  const std::string groups = "/OCGs [10 0 R 11 0 R 12 0 R]";
  const Case cases[] = {
      {"no optional content", "", {true, true, true}},
      {"one group off", "<< " + groups + " /D << /OFF [11 0 R] >> >>", {true, false, true}},
      {"base state off, one group on",
       "<< " + groups + " /D << /BaseState /OFF /ON [12 0 R] >> >>", {false, false, true}},
      {"a group both on and off is off", "<< " + groups + " /D << /ON [10 0 R] /OFF [10 0 R] >> >>",
       {false, true, true}},
      {"a group listed twice", "<< /OCGs [10 0 R 11 0 R 10 0 R 12 0 R] /D << /OFF [10 0 R] >> >>",
       {false, true, true}},
      // The configuration's intent decides whether a group meant for design shows.
      {"a design group shown by the configuration's intent",
       "<< " + groups + " /D << /Intent [/View /Design] /OFF [11 0 R] >> >>",
       {true, false, true},
       {{10, "<< /Type /OCG /Name (A) /Intent /Design >>"}}},
      {"the default configuration given by reference",
       "<< " + groups + " /D 20 0 R >>", {false, true, true},
       {{20, "<< /BaseState /OFF /ON [11 0 R 12 0 R] >>"}}},
      // Damage never fails the import: what can be read is kept.
      {"properties that are no dictionary", "7", {true, true, true}},
      {"groups that are no array", "<< /OCGs 5 /D << /OFF [11 0 R] >> >>", {true, true, true}},
      {"a default configuration that is no dictionary", "<< " + groups + " /D [11 0 R] >>",
       {true, true, true}},
      {"state lists that are no arrays", "<< " + groups + " /D << /OFF 11 /ON (x) >> >>",
       {true, true, true}},
      {"groups among numbers, direct dictionaries and missing objects",
       "<< /OCGs [1 << /Name (x) >> 99 0 R 11 0 R null] /D << /OFF [11 0 R 99 0 R] /Order 3 "
       "/RBGroups 4 /AS [5] >> /Configs 6 >>",
       {true, false, true}},
  };
  for (const Case& c : cases) {
    const Bytes source = layered({"A", "B", "C"}, c.properties, c.objects);
    EXPECT_EQ(squares_shown(source, 0, 3), c.shown) << c.name;
    EXPECT_EQ(squares_shown(imported_whole(source), 0, 3), c.shown) << c.name;
  }
}

// A page's transparency group is part of how it draws; a parent's /Group is not the page's.
TEST(ImportPages, PagesKeepTheirOwnTransparencyGroup) {
  FPDF_InitLibrary();
  korvane_test::PdfBuilder b;
  b.add_object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.add_object(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 "
                  "/Group << /S /Transparency /CS /DeviceCMYK >> >>");
  b.add_object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
                  "/Group << /S /Transparency /CS /DeviceRGB /I true >> >>");
  b.add_stream(4, "", korvane_test::to_bytes("0 g 0 0 10 10 re f"));
  b.add_object(5, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R >>");
  b.set_root(1);
  b.write_xref_table();
  const Bytes out = imported_whole(b.bytes());
  FPDF_DOCUMENT copy = FPDF_LoadMemDocument64(out.data(), out.size(), nullptr);
  ASSERT_NE(copy, nullptr);
  std::vector<std::string> groups;
  KvFpdf::guarded(copy->ctx, [&](fz_context* ctx) {
    for (int i = 0; i < 2; ++i) {
      pdf_obj* group = pdf_dict_get(ctx, pdf_lookup_page_obj(ctx, copy->doc, i), PDF_NAME(Group));
      groups.push_back(group == nullptr ? "none" : pdf_dict_get_name(ctx, group, PDF_NAME(CS)));
    }
  });
  EXPECT_EQ(groups, (std::vector<std::string>{"DeviceRGB", "none"}));
  FPDF_CloseDocument(copy);
}

// A value of the copy's /OCProperties, with every group by its name, arrays in brackets,
// dictionaries by the named key ("?" for anything else).
std::string described(fz_context* ctx, pdf_obj* obj, pdf_obj* key) {
  if (pdf_is_array(ctx, obj)) {
    std::string text = "[";
    for (int i = 0; i < pdf_array_len(ctx, obj); ++i) {
      if (i > 0) text += ' ';
      text += described(ctx, pdf_array_get(ctx, obj, i), key);
    }
    return text + "]";
  }
  if (pdf_is_string(ctx, obj)) return std::string("'") + pdf_to_text_string(ctx, obj) + "'";
  if (!pdf_is_dict(ctx, obj)) return "?";
  pdf_obj* name = pdf_dict_get(ctx, obj, PDF_NAME(Name));
  if (pdf_is_string(ctx, name)) return pdf_to_text_string(ctx, name);
  return described(ctx, pdf_dict_get(ctx, obj, key), key);
}

// Several imports into a document with layers of its own: the groups are unioned, each keeps
// its state, and the panel's order, radio-button groups, locks, usage and other
// configurations of every source come along, each configuration stating every group.
TEST(ImportPages, LayersOfSeveralSourcesAreMerged) {
  FPDF_InitLibrary();
  const std::string groups = "/OCGs [10 0 R 11 0 R] ";
  const Bytes own = layered({"A", "B"}, "<< " + groups + "/D << /BaseState /OFF /ON [10 0 R] "
                                        "/Order [(own) 10 0 R 11 0 R] >> >>");
  const Bytes first = layered(
      {"C", "D"}, "<< " + groups + "/D << /OFF [11 0 R] /RBGroups [[10 0 R 11 0 R]] "
                  "/Locked [10 0 R] /AS [<< /Event /View /OCGs [11 0 R] /Category [/View] >>] >> "
                  "/Configs [<< /Name (first's other) /OFF [11 0 R] /ListMode /AllPages >>] >>");
  const Bytes second = layered({"E", "F"}, "<< " + groups + "/D << /BaseState /OFF /ON [11 0 R] "
                                           "/Order [[(second) 11 0 R] 10 0 R] >> >>");
  FPDF_DOCUMENT dest = FPDF_LoadMemDocument64(own.data(), own.size(), nullptr);
  for (const Bytes* source : {&first, &second}) {
    FPDF_DOCUMENT src = FPDF_LoadMemDocument64(source->data(), source->size(), nullptr);
    ASSERT_TRUE(FPDF_ImportPages(dest, src, nullptr, FPDF_GetPageCount(dest)));
    FPDF_CloseDocument(src);
  }
  const Bytes out = saved(dest);
  FPDF_CloseDocument(dest);

  EXPECT_EQ(squares_shown(out, 0, 2), (std::vector<bool>{true, false}));
  EXPECT_EQ(squares_shown(out, 1, 2), (std::vector<bool>{true, false}));
  EXPECT_EQ(squares_shown(out, 2, 2), (std::vector<bool>{false, true}));

  FPDF_DOCUMENT copy = FPDF_LoadMemDocument64(out.data(), out.size(), nullptr);
  ASSERT_NE(copy, nullptr);
  std::vector<std::string> got;
  KvFpdf::guarded(copy->ctx, [&](fz_context* ctx) {
    pdf_obj* properties = pdf_dict_getp(ctx, pdf_trailer(ctx, copy->doc), "Root/OCProperties");
    for (const char* path : {"OCGs", "D/BaseState", "D/ON", "D/OFF", "D/Order", "D/RBGroups",
                             "D/Locked", "D/AS", "Configs"}) {
      pdf_obj* value = pdf_dict_getp(ctx, properties, path);
      got.push_back(std::string(path) + " " +
                    (pdf_is_name(ctx, value) ? pdf_to_name(ctx, value)
                                             : described(ctx, value, PDF_NAME(OCGs))));
    }
    pdf_obj* other = pdf_array_get(ctx, pdf_dict_get(ctx, properties, PDF_NAME(Configs)), 0);
    got.push_back("other ON " + described(ctx, pdf_dict_get(ctx, other, PDF_NAME(ON)), nullptr));
    got.push_back("other OFF " + described(ctx, pdf_dict_get(ctx, other, PDF_NAME(OFF)), nullptr));
  });
  FPDF_CloseDocument(copy);
  EXPECT_EQ(got, (std::vector<std::string>{
                     "OCGs [A B C D E F]",
                     "D/BaseState OFF",
                     "D/ON [A C F]",
                     "D/OFF [D E]",
                     "D/Order ['own' A B C D ['second' F] E]",
                     "D/RBGroups [[C D]]",
                     "D/Locked [C]",
                     "D/AS [[D]]",
                     "Configs [first's other]",
                     // The other configuration shows the other sources' groups as they show.
                     "other ON [A F]",
                     "other OFF [D B E]",
                 }));
}

}  // namespace
