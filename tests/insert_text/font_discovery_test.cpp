#include "insert_text/font_discovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/dejavu_fonts.h"
#include "support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;
using Korvane::insertion_font_state;
using korvane_test::ScratchDir;

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_prefix(const std::string& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// "<table>:<family>" for every loaded slot, tables as b i, e.g. "10:DejaVu Sans".
std::multiset<std::string> loaded_slots() {
  std::multiset<std::string> out;
  Korvane::for_each_font_slot([&](Korvane::FontSlot& slot, int bold, int italic, size_t) {
    out.insert(std::to_string(bold) + std::to_string(italic) + ":" + slot.family_name);
  });
  return out;
}

size_t slot_count() { return loaded_slots().size(); }

// Resolves with font_mutex held, as an insertion call does.
bool resolve(const std::string& dir) {
  std::lock_guard<std::mutex> lock(insertion_font_state().font_mutex);
  return Korvane::resolve_fonts(dir);
}

TEST(FontDiscovery, OnlyTtfFilesDirectlyInsideAreLoaded) {
  KORVANE_REQUIRE_DEJAVU();
  ScratchDir dir("fonts");
  fs::copy_file(korvane_test::dejavu_file("DejaVuSans.ttf"), dir.file("A.TTF"));
  fs::copy_file(korvane_test::dejavu_file("DejaVuSerif.ttf"), dir.file("b.ttf"));
  fs::copy_file(korvane_test::dejavu_file("DejaVuSansMono.ttf"), dir.file("c.otf"));
  fs::create_directory(dir.file("d.ttf"));
  fs::copy_file(korvane_test::dejavu_file("DejaVuSansMono.ttf"), dir.file("d.ttf/e.ttf"));
  ASSERT_TRUE(resolve(dir.path()));
  EXPECT_EQ(loaded_slots(), (std::multiset<std::string>{"00:DejaVu Sans", "00:DejaVu Serif"}));
}

TEST(FontDiscovery, DamagedEmptyAndCffFilesAreSkipped) {
  KORVANE_REQUIRE_DEJAVU();
  ScratchDir dir("fonts");
  const std::string sans = read_prefix(korvane_test::dejavu_file("DejaVuSans.ttf"), 1 << 24);
  write_file(dir.file("empty.ttf"), "");
  write_file(dir.file("noise.ttf"), std::string(4096, '\x5a'));
  write_file(dir.file("cff.ttf"), "OTTO" + sans.substr(4));
  // Truncated inside its tables: FreeType may open it or not, but nothing may break.
  write_file(dir.file("cut.ttf"), sans.substr(0, sans.size() / 3));
  write_file(dir.file("header_only.ttf"), sans.substr(0, 12));
  fs::copy_file(korvane_test::dejavu_file("DejaVuSerif.ttf"), dir.file("good.ttf"));
  ASSERT_TRUE(resolve(dir.path()));
  const auto slots = loaded_slots();
  EXPECT_EQ(slots.count("00:DejaVu Serif"), 1u);
  EXPECT_LE(slots.size(), 2u);  // at most the truncated file besides the good one
  // A font that did open must still answer coverage without reading past its bytes.
  Korvane::for_each_font_slot([](Korvane::FontSlot& slot, int, int, size_t) {
    EXPECT_EQ(slot.coverage.size(), 0x110000u);
  });
}

TEST(FontDiscovery, StyleFromFlagsAndFileNames) {
  KORVANE_REQUIRE_DEJAVU();
  ScratchDir dir("fonts");
  korvane_test::copy_dejavu(dir.path(), {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf",
                                         "DejaVuSans-Oblique.ttf"});
  // Regular by its flags, bold or italic by its file name.
  fs::copy_file(korvane_test::dejavu_file("DejaVuSerif.ttf"), dir.file("SerifBOLD.ttf"));
  fs::copy_file(korvane_test::dejavu_file("DejaVuSansMono.ttf"), dir.file("mono-oblique.ttf"));
  fs::copy_file(korvane_test::dejavu_file("DejaVuSansMono.ttf"), dir.file("MonoItalic.ttf"));
  ASSERT_TRUE(resolve(dir.path()));
  EXPECT_EQ(loaded_slots(),
            (std::multiset<std::string>{"00:DejaVu Sans", "10:DejaVu Sans", "01:DejaVu Sans",
                                        "10:DejaVu Serif", "01:DejaVu Sans Mono",
                                        "01:DejaVu Sans Mono"}));
  Korvane::for_each_font_slot([](Korvane::FontSlot& slot, int bold, int italic, size_t) {
    EXPECT_EQ(slot.is_bold, bold == 1);
    EXPECT_EQ(slot.is_italic, italic == 1);
    EXPECT_NE(slot.shaping_font, nullptr);
    EXPECT_EQ(slot.normalized_name.rfind("dejavu", 0), 0u) << slot.normalized_name;
  });
}

TEST(FontDiscovery, SymbolicLinksAreFollowed) {
  KORVANE_REQUIRE_DEJAVU();
  ScratchDir dir("fonts");
  korvane_test::copy_dejavu(dir.path(), {"DejaVuSerif.ttf"}, /*link=*/true);
  fs::create_symlink(dir.file("nowhere.ttf"), dir.file("dangling.ttf"));
  ASSERT_TRUE(resolve(dir.path()));
  EXPECT_EQ(loaded_slots(), (std::multiset<std::string>{"00:DejaVu Serif"}));
}

TEST(FontDiscovery, CoverageFollowsTheCharacterMap) {
  KORVANE_REQUIRE_DEJAVU();
  ScratchDir dir("fonts");
  korvane_test::copy_dejavu(dir.path(), {"DejaVuSans.ttf"});
  ASSERT_TRUE(resolve(dir.path()));
  const auto& state = insertion_font_state();
  ASSERT_EQ(state.font_coverage_tables[0][0].size(), 1u);
  const auto& coverage = state.font_coverage_tables[0][0][0];
  EXPECT_EQ(coverage, state.font_slot_tables[0][0][0].coverage);
  for (uint32_t c : {0x41u, 0x5E9u, 0x628u, 0x20ACu}) EXPECT_EQ(coverage[c], 1) << c;
  for (uint32_t c : {0x0u, 0x0Au, 0x0Du, 0x4E2Du, 0x10FFFFu}) EXPECT_EQ(coverage[c], 0) << c;
}

TEST(FontDiscovery, LoadedFontsAreKeptByFile) {
  KORVANE_REQUIRE_DEJAVU();
  ScratchDir a("fonts-a"), b("fonts-b");
  korvane_test::copy_dejavu(a.path(), {"DejaVuSans.ttf"});
  korvane_test::copy_dejavu(b.path(), {"DejaVuSerif.ttf"});
  ASSERT_TRUE(resolve(a.path()));
  ASSERT_EQ(slot_count(), 1u);
  auto& slot = insertion_font_state().font_slot_tables[0][0][0];
  const FT_Face sans_face = slot.face;
  slot.used = true;
  // The same directory again reads nothing and resets the call state of the slots.
  ASSERT_TRUE(resolve(a.path()));
  EXPECT_EQ(insertion_font_state().font_slot_tables[0][0][0].face, sans_face);
  EXPECT_FALSE(insertion_font_state().font_slot_tables[0][0][0].used);
  // Another directory replaces the fonts; going back to the first takes its fonts as they were
  // loaded, without reading them again.
  ASSERT_TRUE(resolve(b.path()));
  EXPECT_EQ(loaded_slots(), (std::multiset<std::string>{"00:DejaVu Serif"}));
  ASSERT_TRUE(resolve(a.path()));
  EXPECT_EQ(loaded_slots(), (std::multiset<std::string>{"00:DejaVu Sans"}));
  EXPECT_EQ(insertion_font_state().font_slot_tables[0][0][0].face, sans_face);
  EXPECT_EQ(insertion_font_state().cached_fonts_dir, a.path());
  // A file added to the directory is seen by the next call, the others are kept.
  korvane_test::copy_dejavu(a.path(), {"DejaVuSansMono.ttf"});
  ASSERT_TRUE(resolve(a.path()));
  EXPECT_EQ(loaded_slots(),
            (std::multiset<std::string>{"00:DejaVu Sans", "00:DejaVu Sans Mono"}));
  // A file replaced under its name (another size) is read again.
  fs::remove(a.file("DejaVuSans.ttf"));
  fs::copy_file(korvane_test::dejavu_file("DejaVuSerif.ttf"), a.file("DejaVuSans.ttf"));
  ASSERT_TRUE(resolve(a.path()));
  EXPECT_EQ(loaded_slots(),
            (std::multiset<std::string>{"00:DejaVu Serif", "00:DejaVu Sans Mono"}));
}

// Fonts of directories no longer in use are kept within a bound, the longest unused dropped
// first; a dropped font is read again when its directory comes back.
TEST(FontDiscovery, IdleFontsAreBounded) {
  KORVANE_REQUIRE_DEJAVU();
  ScratchDir a("fonts-a"), b("fonts-b"), c("fonts-c");
  korvane_test::copy_dejavu(a.path(), {"DejaVuSans.ttf"});
  korvane_test::copy_dejavu(b.path(), {"DejaVuSerif.ttf"});
  korvane_test::copy_dejavu(c.path(), {"DejaVuSansMono.ttf"});
  ASSERT_TRUE(resolve(a.path()));
  ASSERT_TRUE(resolve(b.path()));
  ASSERT_TRUE(resolve(c.path()));
  std::lock_guard<std::mutex> lock(insertion_font_state().font_mutex);
  auto& idle = insertion_font_state().idle_fonts;
  auto holds = [&](const std::string& dir) {
    for (const auto& [key, known] : idle) {
      if (fs::path(key.path).parent_path() == fs::path(dir)) return true;
    }
    return false;
  };
  ASSERT_TRUE(holds(a.path()) && holds(b.path()));
  Korvane::evict_idle_fonts(SIZE_MAX, 1);  // one file: Sans, unused longest, goes
  EXPECT_FALSE(holds(a.path()));
  EXPECT_TRUE(holds(b.path()));
  Korvane::evict_idle_fonts(0, SIZE_MAX);
  EXPECT_TRUE(idle.empty());
  ASSERT_TRUE(Korvane::resolve_fonts(a.path()));
  EXPECT_EQ(loaded_slots(), (std::multiset<std::string>{"00:DejaVu Sans"}));
}

TEST(FontDiscovery, BuiltInDirectoriesWhenTheCallerHasNone) {
  const std::string builtin = Korvane::builtin_font_dirs().at(0);
  KORVANE_REQUIRE_INPUT(fs::is_directory(builtin), builtin + " (tools/setup_fonts.sh)");
  for (const std::string& dir : {std::string(), std::string("/nonexistent/korvane-fonts")}) {
    SCOPED_TRACE(dir);
    ASSERT_TRUE(resolve(dir));
    EXPECT_GT(slot_count(), 0u);
    EXPECT_EQ(insertion_font_state().cached_fonts_dir, dir);
  }
}

TEST(FontDiscovery, SlotsMoveWithTheirFaces) {
  KORVANE_REQUIRE_DEJAVU();
  ScratchDir dir("fonts");
  korvane_test::copy_dejavu(dir.path(), {"DejaVuSans.ttf"});
  ASSERT_TRUE(resolve(dir.path()));
  auto& table = insertion_font_state().font_slot_tables[0][0];
  Korvane::FontSlot moved = std::move(table[0]);
  EXPECT_EQ(table[0].face, nullptr);
  EXPECT_EQ(table[0].shaping_font, nullptr);
  ASSERT_NE(moved.face, nullptr);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(moved.face->stream->base), moved.font_data.data());
  table[0] = std::move(moved);
  EXPECT_STREQ(table[0].face->family_name, "DejaVu Sans");
}

}  // namespace
