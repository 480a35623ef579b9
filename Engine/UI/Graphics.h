#pragma once
// What the UI draws: images and text. Text changes are traced, so that a scripted run shows
// what the user reads (the subtitle line is a TextMesh).
//
// Text is set inside a box: a UI text's box is its object's rectangle (RectTransform.h); a
// TextMesh out in the world has a box of its own, `size` world units, placed so that the
// point `anchor` of the box (fractions, 0 0 its lower-left corner) is at the object's
// position. `fontSize` is the height of a line in the box's units: canvas units under a
// canvas, world units in the world. Lines break at spaces to fit the box's width when
// `wrap` is on; otherwise a line runs on past the box. `font` names a font resource; empty
// is the platform's default font.
#include <string>

#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Render/DrawList.h"
#include "Engine/Resources/Resources.h"
#include "Engine/Core/FieldCodec.h"
#include "Engine/Core/Ref.h"
#include "Engine/Video/VideoPlayer.h"

namespace eng {

class Image : public ComponentOf<Image> {
 public:
  SpritePtr sprite;
  Color color{1, 1, 1, 1};
  // Whether a hit-test at a screen position may find this image. Scripted presses name
  // their object directly and do not consult it.
  bool raycastTarget = true;
  // A screen drawn over everything under it (a video's): while it is a plain colour, fully
  // opaque, over the whole screen, what is drawn before it is left out of the draw list.
  bool coversScreen = false;
};

class TextBase : public Component {
 public:
  const std::string& text() const { return text_; }
  // Traces "text" {"object", "value"} when the text changes.
  void SetText(std::string text);

  std::string font;
  float fontSize = 36;
  Color color{1, 1, 1, 1};
  TextAlign alignment = TextAlign::Left;
  TextVerticalAlign verticalAlignment = TextVerticalAlign::Top;
  bool wrap = true;

 private:
  std::string text_;
};

// Text of the UI (labels, buttons).
class Text : public ComponentOf<Text, TextBase> {};
// Text placed in the world rather than on a canvas (under a canvas it lays out as UI text).
class TextMesh : public ComponentOf<TextMesh, TextBase> {
 public:
  TextMesh() { fontSize = 0.5f; }
  Vec2 size{4, 1};
  Vec2 anchor{0.5f, 0.5f};
};

// Shows a playing video's picture in its rectangle, as large as the rectangle holds it with
// the picture's shape, centred. While one is shown for a player, the player draws there
// instead of on its camera: in its canvas's band, over what the canvas draws before it and
// under what comes after (a skip control over the picture, a black screen under it).
class VideoScreen : public ComponentOf<VideoScreen> {
 public:
  Ref<VideoPlayer> player;
};

// The world corners of a TextMesh's box (top-left, top-right, bottom-right, bottom-left),
// through its object's world placement; false without an object.
bool WorldCornersOf(const TextMesh& text, Vec3 out[4]);

template <>
struct EnumNames<TextAlign> {
  static constexpr const char* names[] = {"left", "center", "right"};
};
template <>
struct EnumNames<TextVerticalAlign> {
  static constexpr const char* names[] = {"top", "middle", "bottom"};
};

}  // namespace eng
