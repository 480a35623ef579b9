// Text layout and glyph fallback, on the coverage pictures alone (no GL
// needed).
#include <gtest/gtest.h>

#include "Engine/Backends/Gl/TextRasterizer.h"
#include "Engine/Core/Log.h"

namespace eng {
namespace {

const std::string kDejaVu = TextRasterizer::DefaultFontFiles()[0];

// Bands of rows holding lit pixels: one per line of text.
int LineBands(const std::vector<uint8_t>& coverage, int width, int height) {
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < height; ++y) {
    bool lit = false;
    for (int x = 0; x < width && !lit; ++x) lit = coverage[static_cast<size_t>(y * width + x)] > 64;
    if (lit && !inBand) ++bands;
    inBand = lit;
  }
  return bands;
}

TEST(TextRasterizerTest, LinesBreakAtNewlinesSpacesAndBetweenCjkCharacters) {
  // Lines 20 px high: DejaVu's em is 17.18 px (a line is 1.164 em), its "a" 10.53 px
  // wide, "b" 10.91 and the space 5.46: "ab" takes 21 px, "ab ab" 48. The CJK
  // fallback's characters are one em each.
  const struct {
    const char* text;
    int width;
    bool wrap;
    int lines;
    const char* why;
  } cases[] = {
      {"ab ab ab", 40, true, 3, "one word a line"},
      {"ab ab ab", 40, false, 1, "not wrapping: one line, cut at the box"},
      {"ab ab ab", 200, true, 1, "room for all of it"},
      {"ab\nab", 200, true, 2, "a newline always breaks"},
      {"ab\n\nab", 200, true, 2, "an empty line takes room but shows nothing"},
      {"abababab", 40, true, 3, "a word longer than the box is cut: aba / bab / ab"},
      {"漢字漢字", 45, true, 2, "two CJK characters a line"},
  };
  TextRasterizer rasterizer;
  for (const auto& c : cases) {
    std::vector<uint8_t> coverage;
    const int height = 100;
    rasterizer.Render(c.text, {20, TextAlign::Left, TextVerticalAlign::Top, c.wrap}, c.width,
                      height, coverage);
    ASSERT_EQ(coverage.size(), static_cast<size_t>(c.width * height));
    EXPECT_EQ(LineBands(coverage, c.width, height), c.lines) << c.text << ": " << c.why;
  }
}

TEST(TextRasterizerTest, VerticalAlignmentPlacesTheLinesInTheBox) {
  // One 20 px line in a 100 px box, its top at 0, 40 or 80: the baseline is 15.95 px
  // below it (the ascent, 0.928 of the 17.18 px em).
  TextRasterizer rasterizer;
  const struct {
    TextVerticalAlign align;
    int firstLitRowAtMost, lastLitRowAtLeast;
  } cases[] = {
      {TextVerticalAlign::Top, 5, 14},
      {TextVerticalAlign::Middle, 45, 54},
      {TextVerticalAlign::Bottom, 85, 94},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> coverage;
    rasterizer.Render("Hb", {20, TextAlign::Left, c.align, true}, 60, 100, coverage);
    int first = -1, last = -1;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 60; ++x) {
        if (coverage[static_cast<size_t>(y * 60 + x)] > 64) {
          if (first < 0) first = y;
          last = y;
        }
      }
    }
    // "H" and "b" stand on the baseline, 0.73 em tall: rows baseline - 12.5 ..
    // baseline.
    EXPECT_LE(first, c.firstLitRowAtMost) << static_cast<int>(c.align);
    EXPECT_GE(first, c.firstLitRowAtMost - 6) << static_cast<int>(c.align);
    EXPECT_GE(last, c.lastLitRowAtLeast) << static_cast<int>(c.align);
    EXPECT_LE(last - first, 16);
  }
}

TEST(TextRasterizerTest, EachCharacterComesFromTheFirstFontThatHasIt) {
  TextRasterizer rasterizer;
  ASSERT_EQ(rasterizer.LoadedFonts(), 2);
  const struct {
    char32_t c;
    int font;
  } cases[] = {{U'A', 0}, {U'é', 0}, {U'Ж', 0}, {U'漢', 1}, {U'ア', 1}, {U'한', 1}, {0x10FFFD, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(rasterizer.FontFor(c.c), c.font) << std::hex << static_cast<uint32_t>(c.c);
}

TEST(TextRasterizerTest, MissingFontsAreReportedOnceAndLeaveTheRestWorking) {
  {
    LogCapture log;
    TextRasterizer rasterizer({"/nonexistent/font.ttf", kDejaVu});
    std::vector<uint8_t> coverage;
    rasterizer.Render("Hi", {20}, 40, 30, coverage);
    rasterizer.Render("Hi", {20}, 40, 30, coverage);
    EXPECT_EQ(log.Count("font /nonexistent/font.ttf is missing or unreadable; "
                        "text drawn without it"),
              1);
    EXPECT_EQ(LineBands(coverage, 40, 30), 1) << "the next font serves";
    // Without the CJK fallback a CJK character shows the missing-glyph box.
    EXPECT_EQ(rasterizer.FontFor(U'漢'), -1);
    rasterizer.Render("漢", {20}, 40, 30, coverage);
    EXPECT_EQ(LineBands(coverage, 40, 30), 1);
  }
  LogCapture log;
  TextRasterizer none({"/nonexistent/font.ttf"});
  std::vector<uint8_t> coverage(5, 7);
  none.Render("Hi", {20}, 40, 30, coverage);
  EXPECT_EQ(coverage, std::vector<uint8_t>(40 * 30, 0));
  EXPECT_EQ(log.Count("no font could be read: text is not drawn"), 1);
}

TEST(TextRasterizerTest, Utf8ThatIsNotValidReadsAsReplacementCharacters) {
  const struct {
    std::string bytes;
    std::u32string want;
  } cases[] = {
      {"a\xff", U"a\uFFFD"},
      {"\xc0\x80", U"\uFFFD\uFFFD"},            // overlong
      {"\xe6\xbc", U"\uFFFD\uFFFD"},            // cut short
      {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\xe6\xbc\xa2!", U"\u6F22!"},
      {"\xf0\x9f\x98\x80", U"\U0001F600"},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeUtf8(c.bytes), c.want);
}

}  // namespace
}  // namespace eng
