#pragma once
// Where a UI object is on the screen: a rectangle laid out inside its parent's rectangle.
//
// The rule, in canvas units (reference pixels, y up):
// - The canvas's object covers the whole screen (CanvasScaleOf gives its units).
// - An object with a SafeAreaPanel lays its rectangle out in the screen's safe area (the
//   screen minus its insets, in canvas space) instead of its parent's rectangle, wherever it
//   hangs under its canvas; with no RectTransform it covers the safe area. On the canvas's
//   own object it makes the safe area the rectangle its children lay out in. Either way
//   what is placed under it stays clear of notches and rounded corners.
// - The shown children of an object with a RowLayout take cells in a row instead: left to
//   right in child order, `cellSize` each, `spacing` apart, the row centred in the object's
//   rectangle. A child's cell is its rectangle; its Transform's scale and turn still apply.
// - Any other object lays its rectangle out in its parent's: the anchors are fractions of
//   the parent's rectangle (anchorMin its lower-left corner, anchorMax its upper-right);
//   where they meet the rectangle has the size `sizeDelta`, where they differ the rectangle
//   stretches between them and `sizeDelta` is added to that stretch. The pivot is a fraction
//   of the object's own rectangle; `anchoredPosition` is the pivot's offset from the point
//   of the anchors the pivot points at. A side with a positive `maxSize` never grows past it
//   (a sheet that stretches with the screen but fits its rows on a tall one); it shrinks
//   about the pivot. The object's Transform then scales and turns (about
//   z) the rectangle about its pivot, and its children with it.
// - anchoredPosition is the Transform's local x and y, so code that moves a control's
//   transform moves the control.
// - A UI object without a RectTransform fills its parent: it lays out as a RectTransform
//   with the defaults below (anchors 0 and 1, no size delta, centred pivot).
//
// Screen corners follow the draw list's convention: pixels, origin top-left, y down,
// corners top-left, top-right, bottom-right, bottom-left of the unturned rectangle. Every
// function here walks the parent chain and allocates nothing.
#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"
#include "Engine/Render/DrawList.h"

namespace eng {

class RectTransform : public ComponentOf<RectTransform> {
 public:
  Vec2 anchorMin{0, 0};
  Vec2 anchorMax{1, 1};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 sizeDelta{0, 0};
  Vec2 maxSize{0, 0};  // per side; 0 or less: no bound

  Vec2 anchoredPosition() const;
  void SetAnchoredPosition(Vec2 position);
};

// Marks the object whose rectangle is the screen's safe area.
// Lays its object out in the screen's safe area (see above).
class SafeAreaPanel : public ComponentOf<SafeAreaPanel> {};

// Places its object's shown children in a row (see above).
class RowLayout : public ComponentOf<RowLayout> {
 public:
  Vec2 cellSize{160, 160};
  float spacing = 40;
};

// A laid-out rectangle: its extent around its pivot and the affine map from that local
// space into canvas space (x' = a x + c y + tx, y' = b x + d y + ty).
struct UiPlacement {
  float xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // local, pivot at the origin
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
  float canvasScale = 1;  // screen pixels per canvas unit
  Vec2 ToCanvas(Vec2 local) const {
    return {a * local.x + c * local.y + tx, b * local.x + d * local.y + ty};
  }
};

// False for an object under no canvas (or a null one).
bool PlacementOf(const GameObject& uiObject, const ScreenInfo& screen, UiPlacement* out);
bool ScreenCornersOf(const GameObject& uiObject, const ScreenInfo& screen, Vec2 out[4]);
// The axis-aligned box around the screen corners.
bool ScreenRectOf(const GameObject& uiObject, const ScreenInfo& screen, ScreenRect* out);
// Whether a screen point lies on the (possibly turned) rectangle; false for a rectangle
// scaled to nothing.
bool ScreenPointInside(const GameObject& uiObject, const ScreenInfo& screen, Vec2 screenPoint);

}  // namespace eng
