#pragma once
// A page's touches and mouse as the session's pointers at points, in canvas pixels.
//
// A browser reports a tap twice: as touch events and, unless the page stops it, as mouse
// events it makes up afterwards. The page stops them, and this translator drops any mouse
// press still arriving while a finger is down or shortly after the last one lifted, so a
// tap is one press. Fingers and the mouse are numbered as PointerIds says. A cancelled
// touch (the browser took the gesture) ends as a lift where it last was.
#include <cstdint>
#include <vector>

#include "Engine/Input/PointerIds.h"
#include "Engine/Session/PlatformEvent.h"

namespace eng {

class WebPointerInput {
 public:
  // Mouse presses this soon after a finger lifted are the browser's copy of the tap.
  static constexpr double kMouseAfterTouchMs = 1000;

  // Canvas pixels per CSS pixel (the device's pixel ratio, or the canvas's own scale).
  void SetScale(float scale) { scale_ = scale > 0 ? scale : 1; }

  // Positions in CSS pixels from the canvas's top-left corner; `nowMs` from any fixed origin.
  void TouchStart(int64_t touch, float x, float y, double nowMs);
  void TouchMove(int64_t touch, float x, float y, double nowMs);
  void TouchEnd(int64_t touch, float x, float y, double nowMs);
  void MouseDown(float x, float y, double nowMs);
  void MouseMove(float x, float y, double nowMs);
  void MouseUp(float x, float y, double nowMs);

  // A finger or the mouse button is down.
  bool anyDown() const { return pointers_.anyDown(); }

  // The events since the last call, oldest first.
  std::vector<PlatformEvent> Take();

 private:
  void Push(PlatformEvent::Kind kind, int pointer, float x, float y);
  bool TouchSeenRecently(double nowMs) const;

  float scale_ = 1;
  PointerIds pointers_;  // by touch identifier
  bool anyTouch_ = false;
  double lastTouchMs_ = 0;
  std::vector<PlatformEvent> events_;
};

}  // namespace eng
