#include "ContentGen/Font.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ContentGen/Files.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb_easy_font.h>
#include <stb_truetype.h>
#pragma GCC diagnostic pop

namespace contentgen {

namespace {

std::vector<char32_t> DecodeUtf8(std::string_view s) {
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || (extra > 0 && i + extra >= s.size())) {
      out.push_back(U'?');
      ++i;
      continue;
    }
    char32_t cp = extra == 0 ? c : c & (0x3f >> extra);
    bool good = true;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) good = false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    out.push_back(good ? cp : U'?');
    i += good ? extra + 1 : 1;
  }
  return out;
}

class TrueTypeFont final : public Font {
 public:
  TrueTypeFont(std::string bytes, std::string identity)
      : bytes_(std::move(bytes)), identity_(std::move(identity)) {}

  bool Init() {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
    const int offset = stbtt_GetFontOffsetForIndex(data, 0);
    return offset >= 0 && stbtt_InitFont(&info_, data, offset) != 0;
  }

  Mask Render(std::string_view utf8, float pixelHeight) const override {
    const float scale = stbtt_ScaleForPixelHeight(&info_, pixelHeight);
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info_, &ascent, &descent, &gap);
    std::vector<int> glyphs;
    for (char32_t cp : DecodeUtf8(utf8)) {
      int g = stbtt_FindGlyphIndex(&info_, static_cast<int>(cp));
      if (g == 0) g = stbtt_FindGlyphIndex(&info_, '?');
      glyphs.push_back(g);
    }
    // Pen positions first, so the mask is allocated once at its final size.
    std::vector<float> pen;
    float x = 1;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      pen.push_back(x);
      int advance = 0, bearing = 0;
      stbtt_GetGlyphHMetrics(&info_, glyphs[i], &advance, &bearing);
      x += advance * scale;
      if (i + 1 < glyphs.size()) {
        x += stbtt_GetGlyphKernAdvance(&info_, glyphs[i], glyphs[i + 1]) * scale;
      }
    }
    const float baseline = 1 + std::ceil(ascent * scale);
    Mask mask;
    mask.width = static_cast<int>(std::ceil(x)) + 2;
    mask.height = static_cast<int>(std::ceil((ascent - descent) * scale)) + 2;
    mask.alpha.assign(static_cast<size_t>(mask.width) * mask.height, 0.0f);
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const float shift = pen[i] - std::floor(pen[i]);
      int x0, y0, x1, y1;
      stbtt_GetGlyphBitmapBoxSubpixel(&info_, glyphs[i], scale, scale, shift, 0, &x0, &y0, &x1,
                                      &y1);
      const int w = x1 - x0, h = y1 - y0;
      if (w <= 0 || h <= 0) continue;
      std::vector<unsigned char> bitmap(static_cast<size_t>(w) * h);
      stbtt_MakeGlyphBitmapSubpixel(&info_, bitmap.data(), w, h, w, scale, scale, shift, 0,
                                    glyphs[i]);
      const int left = static_cast<int>(std::floor(pen[i])) + x0;
      const int top = static_cast<int>(baseline) + y0;
      for (int yy = 0; yy < h; ++yy) {
        for (int xx = 0; xx < w; ++xx) {
          const int mx = left + xx, my = top + yy;
          if (mx < 0 || my < 0 || mx >= mask.width || my >= mask.height) continue;
          float& a = mask.alpha[static_cast<size_t>(my) * mask.width + mx];
          a = std::min(1.0f, a + bitmap[static_cast<size_t>(yy) * w + xx] / 255.0f);
        }
      }
    }
    return mask;
  }

  std::string Identity() const override { return identity_; }

 private:
  std::string bytes_;
  std::string identity_;
  stbtt_fontinfo info_{};
};

// stb_easy_font: quads of a 1-unit pixel grid, about 7 units tall for capitals.
class BuiltinFont final : public Font {
 public:
  Mask Render(std::string_view utf8, float pixelHeight) const override {
    std::string ascii;
    for (char32_t cp : DecodeUtf8(utf8)) ascii += (cp >= 32 && cp < 127) ? char(cp) : '?';
    std::vector<char> text(ascii.begin(), ascii.end());
    text.push_back('\0');
    std::vector<float> quads(16 * 4 * (ascii.size() + 1) * 16);
    const int count = stb_easy_font_print(0, 0, text.data(), nullptr, quads.data(),
                                          static_cast<int>(quads.size() * sizeof(float)));
    const float k = pixelHeight / 10.0f;  // 7 units of capital plus descender room
    const int units = stb_easy_font_width(text.data());
    Mask mask;
    mask.width = static_cast<int>(std::ceil(units * k)) + 2;
    mask.height = static_cast<int>(std::ceil(pixelHeight)) + 2;
    mask.alpha.assign(static_cast<size_t>(mask.width) * mask.height, 0.0f);
    for (int q = 0; q < count; ++q) {
      // Each vertex is x, y, z and a packed colour: 4 floats' worth.
      const float* v = &quads[static_cast<size_t>(q) * 16];
      const float qx0 = 1 + v[0] * k, qy0 = 1 + (v[1] + 1.5f) * k;
      const float qx1 = 1 + v[8] * k, qy1 = 1 + (v[9] + 1.5f) * k;
      for (int y = std::max(0, int(qy0)); y < std::min(mask.height, int(std::ceil(qy1))); ++y) {
        for (int x = std::max(0, int(qx0)); x < std::min(mask.width, int(std::ceil(qx1))); ++x) {
          const float cx = std::min(qx1, x + 1.0f) - std::max(qx0, float(x));
          const float cy = std::min(qy1, y + 1.0f) - std::max(qy0, float(y));
          if (cx <= 0 || cy <= 0) continue;
          float& a = mask.alpha[static_cast<size_t>(y) * mask.width + x];
          a = std::min(1.0f, a + cx * cy);
        }
      }
    }
    return mask;
  }

  std::string Identity() const override { return "builtin-easy-font"; }
};

}  // namespace

std::shared_ptr<const Font> Font::Builtin() { return std::make_shared<BuiltinFont>(); }

std::shared_ptr<const Font> Font::Load(const std::string& path) {
  std::optional<std::string> bytes = ReadFile(path);
  if (bytes && !bytes->empty()) {
    const std::string identity = path + "#" + Hex64(Fnv1a(*bytes));
    auto font = std::make_shared<TrueTypeFont>(std::move(*bytes), identity);
    if (font->Init()) return font;
  }
  return Builtin();
}

void DrawText(Canvas& canvas, const Font& font, std::string_view text, Vec2 center,
              float pixelHeight, float maxWidth, const Paint& paint, float opacity) {
  Mask mask = font.Render(text, pixelHeight);
  if (maxWidth > 0 && mask.width > maxWidth + 2 && mask.width > 2) {
    const float fitted = pixelHeight * (maxWidth / static_cast<float>(mask.width - 2));
    mask = font.Render(text, std::max(fitted, 4.0f));
  }
  canvas.DrawMask(mask, center.x - mask.width / 2.0f, center.y - mask.height / 2.0f, paint,
                  opacity);
}

}  // namespace contentgen
