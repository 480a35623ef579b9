#pragma once
// Sprite recipes: a canvas size and a list of drawing steps (shapes, gradients, text, scattered
// stars, hero figures), read from data so that a sprite is added by editing content.json.
#include <memory>

#include "ContentGen/Canvas.h"
#include "ContentGen/Font.h"
#include "ContentGen/Json.h"

namespace contentgen {

struct DrawContext {
  const Palette* palette = nullptr;
  const Font* font = nullptr;
};

// A palette name or "#rrggbb"; reports a problem and gives a visible magenta otherwise.
Rgba ReadColor(Params& p, std::string_view key, const DrawContext& context, Rgba fallback);

// {"size": [w, h], "ops": [...]}
Canvas RenderSprite(Params& recipe, const DrawContext& context);

}  // namespace contentgen
