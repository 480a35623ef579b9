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

// How the engine places a sprite: its pivot, as a fraction of its width and height from the
// bottom-left corner (the centre unless the recipe says "pivot": [x, y]), and its pixels per
// world unit ("pixelsPerUnit", 100 unless said). Read before RenderSprite, which reports
// the keys no one read.
struct SpritePlacement {
  double pivotX = 0.5, pivotY = 0.5;
  double pixelsPerUnit = 100;
};
SpritePlacement ReadSpritePlacement(Params& recipe);

// {"size": [w, h], "ops": [...]} (and the placement above)
Canvas RenderSprite(Params& recipe, const DrawContext& context);

}  // namespace contentgen
