#pragma once
// A canvas is the root of a tree of UI controls. The GraphicRaycaster on the canvas's own
// object is what lets touches reach the controls under it: switching it off (as a
// full-screen video does) silences that canvas alone, so a control that has to stay
// operable meanwhile lives under another canvas with a raycaster of its own.
//
// A canvas covers the whole screen. Its units are reference pixels: screen pixels divided by
// the scale factor of the CanvasScaler on the canvas's object (1 without one). Canvas space
// has its origin at the centre of the screen and y up, the way the scene files place
// controls; RectTransform.h lays the controls out in it.
#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"
#include "Engine/Core/FieldCodec.h"

namespace eng {

class GraphicRaycaster;

// Where a canvas is drawn. Both lay out over the whole screen; they differ in depth:
// ScreenOverlay is drawn over the world, ScreenBehind behind it (a full-screen background
// picture). Canvases of one mode are drawn by their sorting order, lowest first.
enum class CanvasRenderMode { ScreenOverlay, ScreenBehind };

class Canvas : public ComponentOf<Canvas> {
 public:
  CanvasRenderMode renderMode = CanvasRenderMode::ScreenOverlay;
  int sortingOrder = 0;

  // The raycaster on this canvas's object, or null.
  GraphicRaycaster* raycaster() const;
  // The nearest canvas at or above `object`, or null.
  static Canvas* Of(const GameObject* object);
};

class GraphicRaycaster : public ComponentOf<GraphicRaycaster> {};

enum class CanvasScaleMode { ConstantPixelSize, ScaleWithScreenSize, Expand, Shrink };

// How big a reference pixel is on the screen.
// - ConstantPixelSize: `scaleFactor` screen pixels, whatever the screen.
// - ScaleWithScreenSize: the screen's width over the reference width, or its height over the
//   reference height, or a blend: matchWidthOrHeight 0 follows the width, 1 the height, and
//   a value between blends the two ratios geometrically (2^lerp(log2 w, log2 h, match)).
// - Expand: the smaller of the two ratios, so the canvas always holds the whole reference
//   resolution and grows in one direction only. This is the world camera's fit rule
//   (CameraView.h) as well, so controls and world keep their proportions on every screen.
// - Shrink: the larger of the two ratios, so the reference resolution always covers the
//   whole canvas (a full-screen picture of that size covers every screen, cropped).
class CanvasScaler : public ComponentOf<CanvasScaler> {
 public:
  CanvasScaleMode scaleMode = CanvasScaleMode::ConstantPixelSize;
  float scaleFactor = 1;
  Vec2 referenceResolution{1080, 1920};
  float matchWidthOrHeight = 0;

  // Screen pixels per reference pixel on `screen`. A setting that gives no usable scale (a
  // factor or a reference side that is not a positive number, a match outside 0 … 1) is
  // reported once with a warning; the scale is then 1 (a match is held to 0 … 1).
  float ScaleOn(const ScreenInfo& screen) const;

 private:
  bool Usable(bool ok, const char* what) const;
  mutable bool warned_ = false;
};

// Screen pixels per canvas unit of the canvas (1 without a scaler).
float CanvasScaleOf(const Canvas& canvas, const ScreenInfo& screen);
// Between screen pixels (origin top-left, y down) and canvas space (origin at the centre,
// y up, reference pixels), for a canvas or for a given scale. A screen without a positive
// size counts as 1 x 1 pixel.
Vec2 ScreenToCanvas(const Canvas& canvas, const ScreenInfo& screen, Vec2 screenPoint);
Vec2 CanvasToScreen(const Canvas& canvas, const ScreenInfo& screen, Vec2 canvasPoint);
Vec2 ScreenToCanvas(float scale, const ScreenInfo& screen, Vec2 screenPoint);
Vec2 CanvasToScreen(float scale, const ScreenInfo& screen, Vec2 canvasPoint);
// The screen's width and height in pixels, at least 1 each.
Vec2 ScreenSize(const ScreenInfo& screen);

template <>
struct EnumNames<CanvasRenderMode> {
  static constexpr const char* names[] = {"screenOverlay", "screenBehind"};
};
template <>
struct EnumNames<CanvasScaleMode> {
  static constexpr const char* names[] = {"constantPixelSize", "scaleWithScreenSize", "expand",
                                          "shrink"};
};

}  // namespace eng
