/*
 * Tests PageTreeObjects over objects given as text through a reader callback rather than parsed
 * from a file. classify sorts an object into page, node or other, kids_of lists a node's kids in
 * array order, and walk_pages starts from root_of and runs under a budget. Each case fills a
 * TextReader's bodies and hands its read() to a tree built on an empty document. The reads counter
 * then shows how often the tree fetched each object.
 */
#include "pdf/page_tree_objects.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pdf/dict_text.h"
#include "pdf/document.h"

namespace {

using KorExtract::KorPdfDocument;
using KorExtract::KorPdfObject;
using KorExtract::PageTreeKid;
using KorExtract::PageTreeObjects;

// A reader over objects given as text (num to body), counting the reads of each.
struct TextReader {
  // Object number to its text; a number missing here still reads, as a fresh KorPdfObject whose
  // fields are left unset.
  std::map<int, std::string> bodies;
  std::map<int, int> reads;

  // The lambda captures this, so the reader must outlive every tree given its function. Each call
  // is counted before the lookup, so misses count as reads too.
  PageTreeObjects::Read read() {
    return [this](int num) {
      ++reads[num];
      auto obj = std::make_shared<KorPdfObject>();
      const auto found = bodies.find(num);
      if (found == bodies.end()) return std::shared_ptr<const KorPdfObject>(obj);
      obj->num = num;
      const std::string& body = found->second;
      // Only the text before "stream\n" goes to the dictionary extractor. For example, "<< /Type
      // /Page /Length 2 >>stream\nq Q\nendstream" gets has_stream true and a dict taken from "<<
      // /Type /Page /Length 2 >>".
      const size_t stream = body.find("stream\n");
      obj->has_stream = stream != std::string::npos;
      obj->body = body;
      obj->dict = KorExtract::extract_first_dict(obj->has_stream ? body.substr(0, stream) : body);
      return std::shared_ptr<const KorPdfObject>(obj);
    };
  }
};

std::shared_ptr<KorPdfDocument> empty_document() {
  return KorPdfDocument::open_from_memory({});
}

// One rule for what a kid is, whoever reads the tree: the page list, the revision walk and
// the page services (which apply it to MuPDF's objects).
TEST(PageTreeObjects, ClassifiesKidsByOneRule) {
  const struct {
    const char* name;
    std::string kid;  // object 5
    PageTreeKid kind;
  } cases[] = {
      {"typed page", "<< /Type /Page >>", PageTreeKid::page},
      {"typed node", "<< /Type /Pages /Kids [] >>", PageTreeKid::node},
      {"the /Type name decoded", "<< /Type /Pa#67es >>", PageTreeKid::node},
      {"/Type through a reference", "<< /Type 8 0 R >>", PageTreeKid::page},
      {"the last of a repeated /Type", "<< /Type /Pages /Type /Page >>", PageTreeKid::page},
      {"another /Type, whatever its /Kids", "<< /Type /Annot /Kids [6 0 R] >>",
       PageTreeKid::other},
      {"untyped with /Kids in place", "<< /Kids [6 0 R] >>", PageTreeKid::node},
      {"untyped with /Kids an array object", "<< /Kids 7 0 R >>", PageTreeKid::node},
      {"untyped with /Kids that is no array", "<< /Kids null /MediaBox [0 0 1 1] >>",
       PageTreeKid::page},
      {"untyped with /Kids naming a page", "<< /Kids 6 0 R >>", PageTreeKid::page},
      {"untyped with /Kids that does not close", "<< /Kids [6 0 R >>", PageTreeKid::page},
      {"untyped without /Kids", "<< /MediaBox [0 0 1 1] >>", PageTreeKid::page},
      {"a stream", "<< /Type /Page /Length 2 >>stream\nq Q\nendstream", PageTreeKid::other},
      {"an array holding a page", "[<< /Type /Page >>]", PageTreeKid::other},
      {"a number", "12", PageTreeKid::other},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextReader reader;
    // Objects 6, 7 and 8 are fixed targets: a typed page, an array naming 6, and a bare /Page
    // name. Thus "/Type 8 0 R" resolves to page, "/Kids 7 0 R" to node, and "/Kids 6 0 R" to page,
    // because object 6 is no array.
    reader.bodies = {{5, c.kid}, {6, "<< /Type /Page >>"}, {7, "[6 0 R]"}, {8, "/Page"}};
    auto doc = empty_document();
    PageTreeObjects tree(*doc, reader.read());
    EXPECT_EQ(tree.classify(5), c.kind);
    // Object 0 is never in bodies, and classify must report it as other in every case.
    EXPECT_EQ(tree.classify(0), PageTreeKid::other);
  }
}

TEST(PageTreeObjects, KidsInArrayOrder) {
  // One document serves all cases, because the id expected for an in-place kid must come from the
  // same document the tree asks.
  auto doc = empty_document();
  const int inline_page = doc->inline_object_id("<< /Type /Page >>");
  const struct {
    const char* name;
    std::string node;  // object 5
    std::vector<int> kids;
  } cases[] = {
      {"references", "<< /Kids [3 0 R 4 0 R 3 0 R] >>", {3, 4, 3}},
      {"a dictionary in place", "<< /Kids [3 0 R << /Type /Page >> 4 0 R] >>",
       {3, inline_page, 4}},
      {"items that name nothing", "<< /Kids [null 3 0 R /N 0 0 R (x) 4 0 R] >>", {3, 4}},
      {"an array object", "<< /Kids 7 0 R >>", {3, 4}},
      {"the last of a repeated /Kids", "<< /Kids [3 0 R] /Kids [4 0 R] >>", {4}},
      {"an object that is no array", "<< /Kids 6 0 R >>", {}},
      {"an array that does not close", "<< /Kids [3 0 R 4 0 R >>", {}},
      {"no /Kids", "<< /Type /Pages >>", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextReader reader;
    reader.bodies = {{5, c.node}, {6, "<< /Type /Page >>"}, {7, "[3 0 R 4 0 R]"}};
    PageTreeObjects tree(*doc, reader.read());
    // kids_of is dereferenced unchecked, so every case, broken or missing /Kids included, must
    // yield a list, possibly empty.
    EXPECT_EQ(*tree.kids_of(5), c.kids);
  }
}

// Nodes that share one /Kids array object: the array is read once, whatever their number.
TEST(PageTreeObjects, SharedKidsArrayIsReadOnce) {
  // Nodes 10 to 209 all point /Kids at object 2, which lists every one of them, so each node is
  // its own and every other node's kid.
  TextReader reader;
  std::string all;
  for (int i = 0; i < 200; ++i) {
    reader.bodies[10 + i] = "<< /Type /Pages /Kids 2 0 R >>";
    all += std::to_string(10 + i) + " 0 R ";
  }
  reader.bodies[1] = "<< /Type /Catalog /Pages 10 0 R >>";
  reader.bodies[2] = "[" + all + "]";
  auto doc = empty_document();
  PageTreeObjects tree(*doc, reader.read());
  // The walk spends all 1000 units without finishing. It returns false with budget 0, having
  // reported 200 nodes and no page.
  size_t budget = 1000;
  size_t pages = 0;
  size_t nodes = 0;
  EXPECT_FALSE(KorExtract::walk_pages(
      tree, tree.root_of(1), budget, [&](int, int, size_t) { ++pages; },
      [&](int, int, size_t) { ++nodes; }));
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(pages, 0u);
  EXPECT_EQ(nodes, 200u);
  // Object 2 is named by 200 nodes yet fetched once.
  EXPECT_EQ(reader.reads[2], 1);
}

}  // namespace
