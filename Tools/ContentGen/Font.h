#pragma once
// Text for labels on sprites and video frames. The TrueType font of the system is used when it
// is installed; otherwise a tiny built-in stroke font draws ASCII, so the build never depends
// on a font being present (the output then differs, and the identity feeds the recipe hashes
// so that installing the font later redraws every label).
#include <memory>
#include <string>
#include <string_view>

#include "ContentGen/Canvas.h"

namespace contentgen {

inline constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Font {
 public:
  // The TrueType font at path, or the built-in font when it cannot be read.
  static std::shared_ptr<const Font> Load(const std::string& path);
  static std::shared_ptr<const Font> Builtin();
  virtual ~Font() = default;

  // Coverage of the text, one line, `pixelHeight` from ascender to descender, with a
  // one-pixel margin; the text's baseline is not exposed: centre the mask instead.
  virtual Mask Render(std::string_view utf8, float pixelHeight) const = 0;
  // Names the font and its exact file, for recipe hashes.
  virtual std::string Identity() const = 0;
};

// Renders text so that it fits maxWidth (shrinking it when needed) and centres it at center.
void DrawText(Canvas& canvas, const Font& font, std::string_view text, Vec2 center,
              float pixelHeight, float maxWidth, const Paint& paint, float opacity = 1);

}  // namespace contentgen
