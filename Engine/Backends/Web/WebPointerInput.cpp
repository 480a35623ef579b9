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
  return !touches_.empty() || (anyTouch_ && nowMs - lastTouchMs_ < kMouseAfterTouchMs);
}

void WebPointerInput::TouchStart(int64_t touch, float x, float y, double nowMs) {
  anyTouch_ = true;
  lastTouchMs_ = nowMs;
  if (touches_.count(touch)) return;  // a start we already have
  // A held mouse button is pointer 0 as well.
  auto taken = [this](int id) {
    if (id == 0 && mouseDown_) return true;
    for (const auto& [other, pointer] : touches_) {
      if (pointer == id) return true;
    }
    return false;
  };
  int id = 0;
  while (taken(id)) ++id;
  touches_[touch] = id;
  Push(PlatformEvent::PointerDown, id, x, y);
}

void WebPointerInput::TouchMove(int64_t touch, float x, float y, double nowMs) {
  lastTouchMs_ = nowMs;
  const auto found = touches_.find(touch);
  if (found == touches_.end()) return;  // a finger that went down before the page listened
  Push(PlatformEvent::PointerMove, found->second, x, y);
}

void WebPointerInput::TouchEnd(int64_t touch, float x, float y, double nowMs) {
  lastTouchMs_ = nowMs;
  const auto found = touches_.find(touch);
  if (found == touches_.end()) return;
  Push(PlatformEvent::PointerUp, found->second, x, y);
  touches_.erase(found);
}

void WebPointerInput::MouseDown(float x, float y, double nowMs) {
  if (mouseDown_ || TouchSeenRecently(nowMs)) return;
  mouseDown_ = true;
  Push(PlatformEvent::PointerDown, 0, x, y);
}

void WebPointerInput::MouseMove(float x, float y, double nowMs) {
  if (!mouseDown_) return;
  Push(PlatformEvent::PointerMove, 0, x, y);
}

void WebPointerInput::MouseUp(float x, float y, double nowMs) {
  if (!mouseDown_) return;  // an up with no down (pressed outside, or a tap's copy)
  mouseDown_ = false;
  Push(PlatformEvent::PointerUp, 0, x, y);
}

std::vector<PlatformEvent> WebPointerInput::Take() { return std::exchange(events_, {}); }

}  // namespace eng
