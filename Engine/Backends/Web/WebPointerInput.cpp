#include "Engine/Backends/Web/WebPointerInput.h"

#include <utility>

namespace eng {

void WebPointerInput::Push(PlatformEvent::Kind kind, int pointer, float x, float y) {
  PlatformEvent event;
  event.kind = kind;
  event.pointer = pointer;
  event.x = x * scale_;
  event.y = y * scale_;
  events_.push_back(std::move(event));
}

bool WebPointerInput::TouchSeenRecently(double nowMs) const {
  return pointers_.anyFingerDown() || (anyTouch_ && nowMs - lastTouchMs_ < kMouseAfterTouchMs);
}

void WebPointerInput::TouchStart(int64_t touch, float x, float y, double nowMs) {
  anyTouch_ = true;
  lastTouchMs_ = nowMs;
  if (pointers_.Has(touch)) return;  // a start we already have
  const int id = pointers_.Finger(touch, true);
  Push(PlatformEvent::PointerDown, id, x, y);
}

void WebPointerInput::TouchMove(int64_t touch, float x, float y, double nowMs) {
  lastTouchMs_ = nowMs;
  const int id = pointers_.Finger(touch, false);
  if (id < 0) return;  // a finger that went down before the page listened
  Push(PlatformEvent::PointerMove, id, x, y);
}

void WebPointerInput::TouchEnd(int64_t touch, float x, float y, double nowMs) {
  lastTouchMs_ = nowMs;
  const int id = pointers_.Finger(touch, false);
  if (id < 0) return;
  Push(PlatformEvent::PointerUp, id, x, y);
  pointers_.Lift(touch);
}

void WebPointerInput::MouseDown(float x, float y, double nowMs) {
  if (pointers_.mouseDown() || TouchSeenRecently(nowMs)) return;
  pointers_.SetMouseDown(true);
  Push(PlatformEvent::PointerDown, PointerIds::kMouse, x, y);
}

void WebPointerInput::MouseMove(float x, float y, double nowMs) {
  if (!pointers_.mouseDown()) return;
  Push(PlatformEvent::PointerMove, PointerIds::kMouse, x, y);
}

void WebPointerInput::MouseUp(float x, float y, double nowMs) {
  if (!pointers_.mouseDown()) return;  // an up with no down (pressed outside, or a tap's copy)
  pointers_.SetMouseDown(false);
  Push(PlatformEvent::PointerUp, PointerIds::kMouse, x, y);
}

std::vector<PlatformEvent> WebPointerInput::Take() { return std::exchange(events_, {}); }

}  // namespace eng
