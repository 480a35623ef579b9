#pragma once
// What one frame shows, in drawing order: built by the Render phase from the scene and
// handed to the platform's render device. The order rule is written in Engine/README.md;
// the list is already in that order, so a device draws front to back of the vector.
//
// Coordinates are screen pixels with the origin at the top-left corner and y pointing down,
// the way touches arrive. A quad is given by its four corners, so rotated objects need no
// matrix on the device side.
//
// Masks follow a rule a stencil buffer can serve: the device clears the stencil to 0 at the
// start of the frame; a Mask item writes 1 wherever its sprite's alpha is at least
// `maskAlphaCutoff` and draws no colour; an item whose `mask` is Inside draws only where the
// stencil is 1, Outside only where it is 0, None ignores the stencil. A Mask item affects
// what comes after it in the list.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Render/Material.h"
#include "Engine/Resources/Resources.h"

namespace eng {

class Component;
class GameObject;
class VideoPlayer;

enum class DrawKind { Sprite, Mesh, Image, Text, Video, Mask };
// ShaderKind (Material.h): the shader a quad is drawn with.
enum class MaskTest { None, Inside, Outside };
enum class TextAlign { Left, Center, Right };
enum class TextVerticalAlign { Top, Middle, Bottom };

struct ScreenRect {
  float x = 0, y = 0, width = 0, height = 0;  // top-left corner and size, pixels
  bool Contains(float px, float py) const {
    return px >= x && py >= y && px < x + width && py < y + height;
  }
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct DrawItem {
  DrawKind kind = DrawKind::Sprite;
  // The object it shows; valid until the scene's next frame. Null for a frame drawn by
  // the platform itself.
  const GameObject* object = nullptr;
  // The component that draws it (renderer, mask, image, text, player); same lifetime.
  const Component* component = nullptr;
  // Screen corners of the picture's top-left, top-right, bottom-right and bottom-left.
  Vec2 corners[4];
  ScreenRect bounds;  // the axis-aligned box around the corners

  SpritePtr sprite;  // Sprite, Image, Mask: the picture; null draws a plain quad
  Color color{1, 1, 1, 1};
  MaterialPtr material;  // Mesh (and any item drawn with a material)
  ShaderKind shader = ShaderKind::Sprite;
  MaskTest mask = MaskTest::None;
  float maskAlphaCutoff = 0.2f;

  // Text: drawn inside `bounds` (unrotated).
  std::string text;
  float fontSize = 0;  // pixels
  TextAlign align = TextAlign::Left;
  TextVerticalAlign verticalAlign = TextVerticalAlign::Top;
  bool wrap = true;

  // Video: the player whose current frame fills `bounds`.
  const VideoPlayer* video = nullptr;

  // The keys it was ordered by, for snapshots and tests.
  int canvasOrder = 0;  // the screen band: negative behind the world, 0 the world, positive over it
  int layer = 0;        // index of its sorting layer
  int order = 0;        // sorting order
  int queue = 0;        // render queue of its material
  int sequence = 0;     // the tie-break: position in scene order
};

struct DrawList {
  int width = 0, height = 0;  // the screen, pixels
  Color clearColor{0, 0, 0, 1};
  std::vector<DrawItem> items;
  int64_t frame = 0;
  // The scene's sorting layers, so that a DrawItem's `layer` can be named.
  std::vector<std::string> sortingLayers;
};

}  // namespace eng
