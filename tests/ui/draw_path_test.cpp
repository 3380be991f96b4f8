// Path shortening step by step, and paths shown in field and combo panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "draw_fixture.h"
#include "ui/path_display.h"

namespace plumo::ui::drawtest {
namespace {

// Each step of ShortenPath from the first entry, down to its fixed point.
std::vector<std::string> Steps(std::string path, int count) {
  std::vector<std::string> v;
  for (int i = 0; i < count; ++i) {
    ShortenPath(path);
    v.push_back(path);
  }
  return v;
}

TEST(DrawPath, ShortenPathDropsOneDirectoryAStepDownToTheMarker) {
  EXPECT_EQ(Steps("/home/ann/recipes/lunch/a.mmf", 6),
            (std::vector<std::string>{"/.../ann/recipes/lunch/a.mmf", "/.../recipes/lunch/a.mmf",
                                      "/.../lunch/a.mmf", "/.../a.mmf", "/...", "/..."}));
}

TEST(DrawPath, SlashesBeforeADotAreNotCounted) {
  struct Case {
    const char* path;
    const char* once;
  } cases[] = {
      {"/home/ann/.config/x.mnu", "/.../ann/.config/x.mnu"},
      {"/.../ann/.config/x.mnu", "/.../x.mnu"},  // "/.config" is skipped, so is the marker
      {"/srv/../a/b", "/.../a/b"},
      {"/a", "/..."},
      {"/", "/..."},
      {"", "/..."},
      {"/.hidden", "/..."},
      {"recipes/lunch/a.mmf", "/.../a.mmf"},  // a relative path: its first slash counts first
  };
  for (const Case& k : cases) {
    std::string p = k.path;
    ShortenPath(p);
    EXPECT_EQ(p, k.once) << k.path;
  }
}

// True when the text shown on the panel bar starting at x (base row y) is exactly s.
bool ShowsText(const Canvas& c, int x, int y, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (!c.ShowsGlyph(x + 8 * static_cast<int>(i), y, static_cast<uint8_t>(s[i]), kBlack,
                      kFieldBack))
      return false;
  // Nothing drawn after it on the bar.
  int end = x + 8 * static_cast<int>(s.size());
  return c.Count(end, end + 7, y - 7, y, kBlack) == 0;
}

TEST(DrawPath, FieldShowsThePathShortenedUntilItFits) {
  const int x1 = 100, y = 300;
  const char* path = "/home/ann/recipes/lunch/a.mmf";  // 29 characters
  struct Case {
    int x2;
    const char* shown;
  } cases[] = {
      {399, "/home/ann/recipes/lunch/a.mmf"},  // limit (299 - 20) / 8 = 34
      {356, "/home/ann/recipes/lunch/a.mmf"},  // limit (256 - 20) / 8 = 29: fits exactly
      {348, "/.../ann/recipes/lunch/a.mmf"},   // limit 28
      {340, "/.../recipes/lunch/a.mmf"},       // limit 27
      {259, "/.../lunch/a.mmf"},               // limit 17
      {220, "/.../a.mmf"},                     // limit 12
      {180, "/..."},                           // limit 7
  };
  for (const Case& k : cases) {
    Canvas c;
    DrawFieldPanel(c.kit, x1, k.x2, y);
    ShowPathInField(c.kit, x1, k.x2, y, path);
    int limit = (k.x2 - x1 - 20) / 8;
    std::string expected = k.shown;
    EXPECT_TRUE(ShowsText(c, x1 + 12, y + 17, expected)) << k.x2 << " expects " << expected;
    EXPECT_LE(static_cast<int>(expected.size()), limit) << k.x2;
  }
}

// Set pixels of the glyphs of s.
int Ink(const std::string& s) {
  int n = 0;
  for (unsigned char ch : s)
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) n += (Glyph(ch)[r] >> b) & 1;
  return n;
}

TEST(DrawPath, FieldTooNarrowForTheMarkerStillEnds) {
  // limit (30 - 20) / 8 = 1: the path goes down to the marker and stops there; the text runs
  // past the field, which is the panel's business.
  Canvas c;
  DrawFieldPanel(c.kit, 100, 130, 300);
  ShowPathInField(c.kit, 100, 130, 300, "/home/ann/recipes/lunch/a.mmf");
  EXPECT_EQ(c.Count(0, 799, 0, 599, kBlack), Ink("/..."));
  EXPECT_EQ(c.Span(317, 0, 799, kBlack).first, 112);

  // A bare root never grows into the marker.
  Canvas root;
  ShowPathInField(root.kit, 100, 130, 300, "/");
  EXPECT_EQ(root.Count(0, 799, 0, 599, kBlack), Ink("/"));
}

// The text of a field may reach past x2 - 29 (limit 34 at x2 399: x 112 to 383): the bar is
// cleared as far as the text can reach, so a short path drawn over a long one leaves no stale
// characters, and an absent path clears the same bar.
TEST(DrawPath, FieldClearsAllThatItsTextCanCover) {
  struct Case {
    int x2;
  } cases[] = {{399}, {358}, {356}, {275}, {180}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.x2);
    const int limit = (k.x2 - 100 - 20) / 8;
    const int reach = std::max(k.x2 - 29, 112 + 8 * limit - 1);
    Canvas c;
    DrawFieldPanel(c.kit, 100, k.x2, 300);
    ShowPathInField(c.kit, 100, k.x2, 300, ("/" + std::string(limit - 1, 'W')).c_str());
    ShowPathInField(c.kit, 100, k.x2, 300, "/a");
    EXPECT_TRUE(ShowsText(c, 112, 317, "/a"));
    EXPECT_EQ(c.Count(112 + 16, 799, 300, 327, kBlack), 0);
    Canvas none;
    DrawFieldPanel(none.kit, 100, k.x2, 300);
    ShowPathInField(none.kit, 100, k.x2, 300, ("/" + std::string(limit - 1, 'W')).c_str());
    ShowPathInField(none.kit, 100, k.x2, 300, nullptr);
    EXPECT_EQ(none.Count(0, 799, 0, 599, kBlack), 0);
    EXPECT_TRUE(none.All(112, reach, 310, 317, kFieldBack));
  }
}

TEST(DrawPath, AbsentPathShowsAnEmptyBar) {
  Canvas c;
  ShowPathInField(c.kit, 100, 399, 300, nullptr);
  EXPECT_TRUE(c.All(112, 383, 310, 317, kFieldBack));
  EXPECT_EQ(c.Count(0, 799, 0, 599, kBlack), 0);
  EXPECT_EQ(static_cast<int>(c.Touched().size()), (383 - 112 + 1) * 8);

  Canvas combo;
  ShowPathInCombo(combo.kit, 100, 399, 300, "file", nullptr);
  EXPECT_TRUE(combo.All(148, 370, 310, 317, kFieldBack));
  EXPECT_EQ(combo.Count(0, 799, 0, 599, kBlack), 0);
}

TEST(DrawPath, ComboShowsThePathShortenedForItsLabel) {
  // label "file" (m 4), x1 100, x2 399: limit (399 - 32 - 100 - 45) / 8 = 27, bar from 148.
  struct Case {
    const char* label;
    int x2;
    const char* path;
    const char* shown;
    int barX;
  } cases[] = {
      {"file", 399, "/home/ann/recipes/lunch/breakfast.mmf", "/.../lunch/breakfast.mmf", 148},
      {"file", 399, "/home/ann/a.mmf", "/home/ann/a.mmf", 148},
      // A first directory of three letters: the first step keeps the length, the next shorten.
      {"file", 399, "/tmp/plumo-ci/recipes/lunch/breakfast.mmf", "/.../lunch/breakfast.mmf", 148},
      {"file", 399, "/usr/share/plumo/some/where/a.mmf", "/.../plumo/some/where/a.mmf", 148},
      // limit (439 - 16 - 145) / 8 = 34 with "to", (439 - 48 - 145) / 8 = 30 with "folder"
      {"to", 439, "/home/ann/recipes/lunch/breakfast.mmf", "/.../recipes/lunch/breakfast.mmf", 132},
      {"folder", 439, "/home/ann/recipes/lunch/breakfast.mmf", "/.../lunch/breakfast.mmf", 164},
  };
  for (const Case& k : cases) {
    Canvas c;
    DrawComboPanel(c.kit, 100, k.x2, 300, k.label, 1);
    ShowPathInCombo(c.kit, 100, k.x2, 300, k.label, k.path);
    EXPECT_TRUE(ShowsText(c, k.barX, 317, k.shown)) << k.label << " " << k.path;
  }
}

}  // namespace
}  // namespace plumo::ui::drawtest
