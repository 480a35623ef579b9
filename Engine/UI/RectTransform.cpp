#include "Engine/UI/RectTransform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Engine/UI/Canvas.h"

namespace eng {

namespace {

constexpr float kDegToRad = std::numbers::pi_v<float> / 180.0f;

float Inset(float v) { return v > 0 && std::isfinite(v) ? v : 0; }

// `outer` then `inner`: the map of inner's local space into outer's parent space.
UiPlacement Compose(const UiPlacement& outer, const UiPlacement& inner) {
  UiPlacement r = inner;
  r.a = outer.a * inner.a + outer.c * inner.b;
  r.b = outer.b * inner.a + outer.d * inner.b;
  r.c = outer.a * inner.c + outer.c * inner.d;
  r.d = outer.b * inner.c + outer.d * inner.d;
  r.tx = outer.a * inner.tx + outer.c * inner.ty + outer.tx;
  r.ty = outer.b * inner.tx + outer.d * inner.ty + outer.ty;
  r.canvasScale = outer.canvasScale;
  return r;
}

UiPlacement WholeScreen(float scale, const ScreenInfo& screen) {
  UiPlacement p;
  p.canvasScale = scale;
  const Vec2 size = ScreenSize(screen);
  p.xMax = size.x / 2 / scale;
  p.yMax = size.y / 2 / scale;
  p.xMin = -p.xMax;
  p.yMin = -p.yMax;
  return p;
}

// The safe area in canvas space; insets that leave nothing collapse to the middle.
UiPlacement SafePart(UiPlacement whole, const ScreenInfo& screen) {
  const SafeArea& inset = screen.safeArea;
  const float s = whole.canvasScale;
  whole.xMin += Inset(inset.left) / s;
  whole.xMax -= Inset(inset.right) / s;
  whole.yMin += Inset(inset.bottom) / s;
  whole.yMax -= Inset(inset.top) / s;
  if (whole.xMax < whole.xMin) whole.xMin = whole.xMax = (whole.xMin + whole.xMax) / 2;
  if (whole.yMax < whole.yMin) whole.yMin = whole.yMax = (whole.yMin + whole.yMax) / 2;
  return whole;
}

// An object's extent around its pivot, the pivot's place in its parent's space, and its
// scale and turn: the map of its local space into the parent's.
UiPlacement Placed(const GameObject& object, Vec2 pivot, float width, float height, Vec2 at) {
  const Transform& placement = object.transform();
  const Vec3 scale = placement.localScale();
  const float turn = placement.localEulerAngles().z * kDegToRad;
  const float cos = std::cos(turn), sin = std::sin(turn);
  UiPlacement local;
  local.xMin = -pivot.x * width;
  local.xMax = (1 - pivot.x) * width;
  local.yMin = -pivot.y * height;
  local.yMax = (1 - pivot.y) * height;
  local.a = cos * scale.x;
  local.b = sin * scale.x;
  local.c = -sin * scale.y;
  local.d = cos * scale.y;
  local.tx = at.x;
  local.ty = at.y;
  return local;
}

bool Shown(const GameObject& o) { return o.IsAlive() && o.activeSelf(); }

// The cell of `object` in its parent's row: centred cells, left to right.
UiPlacement InRow(const GameObject& object, const RowLayout& row, const UiPlacement& parent) {
  int index = 0, count = 0;
  for (const auto& sibling : object.parent()->children()) {
    if (!Shown(*sibling)) continue;
    if (sibling.get() == &object) index = count;
    ++count;
  }
  const float width = count * row.cellSize.x + (count - 1) * row.spacing;
  const float left = (parent.xMin + parent.xMax) / 2 - width / 2;
  const Vec2 centre{left + index * (row.cellSize.x + row.spacing) + row.cellSize.x / 2,
                    (parent.yMin + parent.yMax) / 2};
  return Placed(object, {0.5f, 0.5f}, row.cellSize.x, row.cellSize.y, centre);
}

struct RectValues {
  Vec2 anchorMin{0, 0}, anchorMax{1, 1}, pivot{0.5f, 0.5f}, sizeDelta{0, 0}, maxSize{0, 0};
};

float Bounded(float size, float max) { return max > 0 ? std::min(size, max) : size; }

// One object's rectangle inside its parent's, by its RectTransform.
UiPlacement LayOut(const GameObject& object, const UiPlacement& parent) {
  const GameObject* above = object.parent();
  if (const RowLayout* row = above ? above->GetComponent<RowLayout>() : nullptr)
    return InRow(object, *row, parent);
  // Without a RectTransform: the defaults, which fill the parent.
  const RectTransform* own = object.GetComponent<RectTransform>();
  const RectValues values =
      own ? RectValues{own->anchorMin, own->anchorMax, own->pivot, own->sizeDelta, own->maxSize}
          : RectValues{};
  const float parentWidth = parent.xMax - parent.xMin;
  const float parentHeight = parent.yMax - parent.yMin;
  const float left = parent.xMin + parentWidth * values.anchorMin.x;
  const float right = parent.xMin + parentWidth * values.anchorMax.x;
  const float bottom = parent.yMin + parentHeight * values.anchorMin.y;
  const float top = parent.yMin + parentHeight * values.anchorMax.y;
  const Vec3 position = object.transform().localPosition();
  return Placed(object, values.pivot, Bounded(right - left + values.sizeDelta.x, values.maxSize.x),
                Bounded(top - bottom + values.sizeDelta.y, values.maxSize.y),
                {Lerp(left, right, values.pivot.x) + position.x,
                 Lerp(bottom, top, values.pivot.y) + position.y});
}

}  // namespace

Vec2 RectTransform::anchoredPosition() const {
  const GameObject* owner = gameObject();
  if (!owner) return {};
  const Vec3 p = owner->transform().localPosition();
  return {p.x, p.y};
}

void RectTransform::SetAnchoredPosition(Vec2 position) {
  GameObject* owner = gameObject();
  if (!owner) return;
  const Vec3 p = owner->transform().localPosition();
  owner->transform().SetLocalPosition({position.x, position.y, p.z});
}

bool PlacementOf(const GameObject& object, const ScreenInfo& screen, UiPlacement* out) {
  if (!out) return false;
  const bool safe = object.GetComponent<SafeAreaPanel>() != nullptr;
  if (const Canvas* canvas = object.GetComponent<Canvas>()) {
    *out = WholeScreen(CanvasScaleOf(*canvas, screen), screen);
    if (safe) *out = SafePart(*out, screen);
    return true;
  }
  const GameObject* parent = object.parent();
  UiPlacement outer;
  if (!parent || !PlacementOf(*parent, screen, &outer)) return false;
  // In the safe area, the frame is the canvas's own: no map of the parents applies.
  if (safe) outer = SafePart(WholeScreen(outer.canvasScale, screen), screen);
  *out = Compose(outer, LayOut(object, outer));
  return true;
}

bool ScreenCornersOf(const GameObject& object, const ScreenInfo& screen, Vec2 out[4]) {
  UiPlacement p;
  if (!out || !PlacementOf(object, screen, &p)) return false;
  const Vec2 local[4] = {{p.xMin, p.yMax}, {p.xMax, p.yMax}, {p.xMax, p.yMin}, {p.xMin, p.yMin}};
  for (int i = 0; i < 4; ++i) out[i] = CanvasToScreen(p.canvasScale, screen, p.ToCanvas(local[i]));
  return true;
}

bool ScreenRectOf(const GameObject& object, const ScreenInfo& screen, ScreenRect* out) {
  Vec2 corners[4];
  if (!out || !ScreenCornersOf(object, screen, corners)) return false;
  float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
  for (const Vec2& c : corners) {
    left = std::min(left, c.x);
    right = std::max(right, c.x);
    top = std::min(top, c.y);
    bottom = std::max(bottom, c.y);
  }
  *out = {left, top, right - left, bottom - top};
  return true;
}

bool ScreenPointInside(const GameObject& object, const ScreenInfo& screen, Vec2 point) {
  UiPlacement p;
  if (!PlacementOf(object, screen, &p)) return false;
  const float det = p.a * p.d - p.b * p.c;
  if (std::fabs(det) < 1e-12f) return false;
  // The point in canvas space, then back through the placement into local space.
  const Vec2 canvasPoint = ScreenToCanvas(p.canvasScale, screen, point);
  const float cx = canvasPoint.x - p.tx;
  const float cy = canvasPoint.y - p.ty;
  const float lx = (p.d * cx - p.c * cy) / det;
  const float ly = (-p.b * cx + p.a * cy) / det;
  return lx >= p.xMin && lx < p.xMax && ly >= p.yMin && ly < p.yMax;
}

}  // namespace eng
