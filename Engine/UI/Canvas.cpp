#include "Engine/UI/Canvas.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"

namespace eng {

namespace {
bool IsPositive(float v) { return v > 0 && std::isfinite(v); }
}  // namespace

GraphicRaycaster* Canvas::raycaster() const { return GetComponent<GraphicRaycaster>(); }

Canvas* Canvas::Of(const GameObject* object) {
  for (const GameObject* o = object; o; o = o->parent())
    if (Canvas* canvas = o->GetComponent<Canvas>()) return canvas;
  return nullptr;
}

bool CanvasScaler::Usable(bool ok, const char* what) const {
  if (!ok && !warned_) {
    warned_ = true;
    Log::Warning(std::string("CanvasScaler ") + what + "; the canvas is scaled as if it had none.",
                 this);
  }
  return ok;
}

float CanvasScaler::ScaleOn(const ScreenInfo& screen) const {
  if (scaleMode == CanvasScaleMode::ConstantPixelSize)
    return Usable(IsPositive(scaleFactor), "scaleFactor must be a positive number") ? scaleFactor
                                                                                    : 1;
  if (!Usable(IsPositive(referenceResolution.x) && IsPositive(referenceResolution.y),
              "referenceResolution needs two positive numbers"))
    return 1;
  const Vec2 size = ScreenSize(screen);
  const float byWidth = size.x / referenceResolution.x;
  const float byHeight = size.y / referenceResolution.y;
  if (scaleMode == CanvasScaleMode::Expand) return std::min(byWidth, byHeight);
  if (scaleMode == CanvasScaleMode::Shrink) return std::max(byWidth, byHeight);
  const bool inRange = matchWidthOrHeight >= 0 && matchWidthOrHeight <= 1;
  Usable(inRange, "matchWidthOrHeight must be within 0 and 1");
  const float match = inRange ? matchWidthOrHeight : (matchWidthOrHeight > 1 ? 1.0f : 0.0f);
  return std::exp2(Lerp(std::log2(byWidth), std::log2(byHeight), match));
}

float CanvasScaleOf(const Canvas& canvas, const ScreenInfo& screen) {
  const CanvasScaler* scaler = canvas.GetComponent<CanvasScaler>();
  return scaler ? scaler->ScaleOn(screen) : 1;
}

Vec2 ScreenSize(const ScreenInfo& screen) {
  return {static_cast<float>(std::max(screen.width, 1)),
          static_cast<float>(std::max(screen.height, 1))};
}

Vec2 ScreenToCanvas(float scale, const ScreenInfo& screen, Vec2 p) {
  const Vec2 size = ScreenSize(screen);
  return {(p.x - size.x / 2) / scale, (size.y / 2 - p.y) / scale};
}

Vec2 CanvasToScreen(float scale, const ScreenInfo& screen, Vec2 p) {
  const Vec2 size = ScreenSize(screen);
  return {size.x / 2 + p.x * scale, size.y / 2 - p.y * scale};
}

Vec2 ScreenToCanvas(const Canvas& canvas, const ScreenInfo& screen, Vec2 p) {
  return ScreenToCanvas(CanvasScaleOf(canvas, screen), screen, p);
}

Vec2 CanvasToScreen(const Canvas& canvas, const ScreenInfo& screen, Vec2 p) {
  return CanvasToScreen(CanvasScaleOf(canvas, screen), screen, p);
}

}  // namespace eng
