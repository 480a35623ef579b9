#include "Engine/Backends/Gl/TextRasterizer.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "Engine/Core/Log.h"

// A private copy of stb_truetype, so no other library's copy can clash with it.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace eng {

namespace {
// Larger than any font we ship (the CJK fallback is about 5 MB).
constexpr std::streamoff kMaxFontBytes = 64 << 20;
constexpr char32_t kReplacement = 0xFFFD;

// Scripts written without spaces, where a line may break between any two
// characters.
bool BreaksAnywhere(char32_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}
}  // namespace

struct TextRasterizer::Font {
  std::string bytes;
  stbtt_fontinfo info{};
  int ascent = 0, descent = 0, lineGap = 0;
};

std::u32string DecodeUtf8(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int extra = c < 0x80         ? 0
                      : (c >> 5) == 6  ? 1
                      : (c >> 4) == 14 ? 2
                      : (c >> 3) == 30 ? 3
                                       : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : static_cast<char32_t>(c & (0x3f >> extra));
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((cc & 0xc0) != 0x80) good = false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    static constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (good && (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) {
      good = false;
    }
    out.push_back(good ? cp : kReplacement);
    i += good ? static_cast<size_t>(extra) + 1 : 1;
  }
  return out;
}

std::vector<std::string> TextRasterizer::DefaultFontFiles() {
  return {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
          "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};
}

TextRasterizer::TextRasterizer(std::vector<std::string> fontFiles) : files_(std::move(fontFiles)) {}
TextRasterizer::~TextRasterizer() = default;

void TextRasterizer::LoadFonts() {
  if (loaded_) return;
  loaded_ = true;
  for (const std::string& file : files_) {
    auto font = std::make_unique<Font>();
    std::ifstream stream(file, std::ios::binary);
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream ? static_cast<std::streamoff>(stream.tellg()) : -1;
    if (size <= 0 || size > kMaxFontBytes) {
      Log::Warning("font " + file + " is missing or unreadable; text drawn without it");
      continue;
    }
    stream.seekg(0, std::ios::beg);
    font->bytes.resize(static_cast<size_t>(size));
    stream.read(font->bytes.data(), size);
    const auto* data = reinterpret_cast<const unsigned char*>(font->bytes.data());
    const int offset = stream ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
    if (offset < 0 || !stbtt_InitFont(&font->info, data, offset)) {
      Log::Warning("font " + file + " is not a font this app can read; text drawn without it");
      continue;
    }
    stbtt_GetFontVMetrics(&font->info, &font->ascent, &font->descent, &font->lineGap);
    fonts_.push_back(std::move(font));
  }
  if (fonts_.empty()) Log::Warning("no font could be read: text is not drawn");
}

int TextRasterizer::LoadedFonts() {
  LoadFonts();
  return static_cast<int>(fonts_.size());
}

int TextRasterizer::FontFor(char32_t codepoint) {
  LoadFonts();
  for (size_t i = 0; i < fonts_.size(); ++i) {
    if (stbtt_FindGlyphIndex(&fonts_[i]->info, static_cast<int>(codepoint)) != 0) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

void TextRasterizer::Shape(const std::u32string& text, float size) {
  glyphs_.clear();
  for (char32_t c : text) {
    Glyph glyph;
    if (c != U'\n') {
      const int font = FontFor(c);
      glyph.font = std::max(font, 0);
      const stbtt_fontinfo& info = fonts_[static_cast<size_t>(glyph.font)]->info;
      glyph.index = font < 0 ? 0 : stbtt_FindGlyphIndex(&info, static_cast<int>(c));
      int advance = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(&info, glyph.index, &advance, &bearing);
      glyph.advance = static_cast<float>(advance) * stbtt_ScaleForMappingEmToPixels(&info, size);
      if (!glyphs_.empty() && glyphs_.back().font == glyph.font && glyphs_.back().advance > 0) {
        glyphs_.back().advance += static_cast<float>(stbtt_GetGlyphKernAdvance(
                                      &info, glyphs_.back().index, glyph.index)) *
                                  stbtt_ScaleForMappingEmToPixels(&info, size);
      }
    }
    glyphs_.push_back(glyph);
  }
}

void TextRasterizer::BreakLines(const std::u32string& text, bool wrap, float boxWidth) {
  lines_.clear();
  const size_t n = text.size();
  auto close = [&](size_t begin, size_t end) {
    size_t last = end;
    while (last > begin && text[last - 1] == U' ') --last;  // trailing spaces take no room
    float x = 0;
    for (size_t i = begin; i < end; ++i) {
      glyphs_[i].x = x;
      x += glyphs_[i].advance;
    }
    lines_.push_back(
        {begin, end, last > begin ? glyphs_[last - 1].x + glyphs_[last - 1].advance : 0});
  };
  size_t start = 0;
  size_t breakAt = 0;  // where the line may break; 0 (= start) when nowhere yet
  float x = 0;
  for (size_t i = 0; i < n; ++i) {
    const char32_t c = text[i];
    if (c == U'\n') {
      close(start, i);
      start = i + 1;
      breakAt = 0;
      x = 0;
      continue;
    }
    if (wrap && boxWidth > 0 && i > start && c != U' ' && x + glyphs_[i].advance > boxWidth) {
      const size_t cut = breakAt > start ? breakAt : i;  // a word longer than the box is cut
      close(start, cut);
      start = cut;
      while (start < i && text[start] == U' ') ++start;
      breakAt = 0;
      x = 0;
      for (size_t k = start; k < i; ++k) x += glyphs_[k].advance;
    }
    if (BreaksAnywhere(c) && i > start) breakAt = i;
    x += glyphs_[i].advance;
    if (c == U' ' || BreaksAnywhere(c)) breakAt = i + 1;
  }
  close(start, n);
}

void TextRasterizer::DrawGlyph(const Glyph& glyph, float size, float penX, float baseline,
                               int width, int height, std::vector<uint8_t>& coverage) {
  const stbtt_fontinfo& info = fonts_[static_cast<size_t>(glyph.font)]->info;
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, size);
  const float left = std::floor(penX);
  const float shift = penX - left;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph.index, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
  const int w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return;  // a space
  glyphBitmap_.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  stbtt_MakeGlyphBitmapSubpixel(&info, glyphBitmap_.data(), w, h, w, scale, scale, shift, 0,
                                glyph.index);
  const int ox = static_cast<int>(left) + x0;
  const int oy = static_cast<int>(baseline) + y0;
  for (int y = std::max(0, -oy); y < h && oy + y < height; ++y) {
    for (int x = std::max(0, -ox); x < w && ox + x < width; ++x) {
      uint8_t& out = coverage[static_cast<size_t>(oy + y) * static_cast<size_t>(width) +
                              static_cast<size_t>(ox + x)];
      out = std::max(
          out,
          glyphBitmap_[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)]);
    }
  }
}

void TextRasterizer::Render(std::string_view utf8, const TextStyle& style, int width, int height,
                            std::vector<uint8_t>& coverage) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  coverage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  LoadFonts();
  if (fonts_.empty() || width == 0 || height == 0 || !(style.fontSize > 0)) return;
  // The font size is the line height: the main font's em size follows from its metrics, and
  // every font draws at that em size.
  const Font& main = *fonts_.front();
  const float lineUnits = static_cast<float>(main.ascent - main.descent + main.lineGap);
  if (!(lineUnits > 0)) return;
  const float lineHeight = std::min(style.fontSize, 1024.f);
  const float size = lineHeight / lineUnits / stbtt_ScaleForMappingEmToPixels(&main.info, 1);
  codepoints_ = DecodeUtf8(utf8);
  Shape(codepoints_, size);
  BreakLines(codepoints_, style.wrap, static_cast<float>(width));

  // Line metrics come from the main font, whatever font a glyph is drawn from.
  const float scale = lineHeight / lineUnits;
  const float ascent = static_cast<float>(main.ascent) * scale;
  const float total =
      static_cast<float>(lines_.size()) * lineHeight - static_cast<float>(main.lineGap) * scale;
  float top = 0;
  if (style.verticalAlign == TextVerticalAlign::Middle)
    top = (static_cast<float>(height) - total) / 2;
  if (style.verticalAlign == TextVerticalAlign::Bottom) top = static_cast<float>(height) - total;
  for (size_t k = 0; k < lines_.size(); ++k) {
    const Line& line = lines_[k];
    float left = 0;
    if (style.align == TextAlign::Center) left = (static_cast<float>(width) - line.width) / 2;
    if (style.align == TextAlign::Right) left = static_cast<float>(width) - line.width;
    const float baseline = std::round(top + ascent + static_cast<float>(k) * lineHeight);
    for (size_t i = line.begin; i < line.end; ++i) {
      if (codepoints_[i] == U' ') continue;
      DrawGlyph(glyphs_[i], size, left + glyphs_[i].x, baseline, width, height, coverage);
    }
  }
}

}  // namespace eng
