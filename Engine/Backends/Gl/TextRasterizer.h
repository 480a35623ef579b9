#pragma once
// Text into coverage pictures: lays a UTF-8 string out in a box (lines broken
// at '\n' and, when wrapping, at spaces or between any two CJK characters; each
// line aligned in the box) and draws its glyphs with stb_truetype. Plain C++
// over font files, so the browser build uses the same code. The first font is
// the main one; a character it lacks is drawn from the first fallback font that
// has it, and one that no font has shows the main font's missing-glyph box.
// Font files are read on the first text drawn; one that cannot be read is
// reported once and left out.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Render/DrawList.h"

namespace eng {

struct TextStyle {
  float fontSize = 16;  // the line height, pixels (DejaVu's em is 0.859 of it)
  TextAlign align = TextAlign::Left;
  TextVerticalAlign verticalAlign = TextVerticalAlign::Top;
  bool wrap = true;
};

class TextRasterizer {
 public:
  // Debian's DejaVu Sans, then WenQuanYi Micro Hei for Chinese, Japanese and
  // Korean.
  static std::vector<std::string> DefaultFontFiles();

  explicit TextRasterizer(std::vector<std::string> fontFiles = DefaultFontFiles());
  ~TextRasterizer();
  TextRasterizer(const TextRasterizer&) = delete;
  TextRasterizer& operator=(const TextRasterizer&) = delete;

  // Coverage 0..255 of the text in a width x height box, rows top to bottom;
  // the box is cleared first. Nothing is drawn when no font could be read.
  void Render(std::string_view utf8, const TextStyle& style, int width, int height,
              std::vector<uint8_t>& coverage);

  // Which font draws the character: 0 the main font, 1.. the fallbacks, -1 none
  // of them.
  int FontFor(char32_t codepoint);
  // Fonts that could be read.
  int LoadedFonts();

 private:
  struct Font;
  struct Glyph {
    int font = 0;
    int index = 0;
    float x = 0;  // pen position in the line
    float advance = 0;
  };
  struct Line {
    size_t begin = 0, end = 0;  // glyph range
    float width = 0;
  };
  void LoadFonts();
  void Shape(const std::u32string& text, float size);
  void BreakLines(const std::u32string& text, bool wrap, float boxWidth);
  void DrawGlyph(const Glyph& glyph, float size, float penX, float baseline, int width, int height,
                 std::vector<uint8_t>& coverage);

  std::vector<std::string> files_;
  std::vector<std::unique_ptr<Font>> fonts_;
  bool loaded_ = false;
  // Reused between calls.
  std::u32string codepoints_;
  std::vector<Glyph> glyphs_;
  std::vector<Line> lines_;
  std::vector<uint8_t> glyphBitmap_;
};

// UTF-8 into code points; a byte that starts no valid sequence reads as U+FFFD.
std::u32string DecodeUtf8(std::string_view text);

}  // namespace eng
