#pragma once
// A page's touches and mouse as the session's pointers at points, in canvas pixels.
//
// A browser reports a tap twice: as touch events and, unless the page stops it, as mouse
// events it makes up afterwards. The page stops them, and this translator drops any mouse
// press still arriving while a finger is down or shortly after the last one lifted, so a
// tap is one press. The first finger down while no other is down is pointer 0, the primary
// pointer, like the mouse; the fingers that join it take 1, 2, ... and never steal its press.
// A cancelled touch (the browser took the gesture) ends as a lift where it last was.
#include <cstdint>
#include <map>
#include <vector>

#include "Engine/Backends/Sdl/SdlEvents.h"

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
  bool anyDown() const { return mouseDown_ || !touches_.empty(); }

  // The events since the last call, oldest first.
  std::vector<PlatformEvent> Take();

 private:
  void Push(PlatformEvent::Kind kind, int pointer, float x, float y);
  bool TouchSeenRecently(double nowMs) const;

  float scale_ = 1;
  std::map<int64_t, int> touches_;  // touch identifier to pointer id
  bool mouseDown_ = false;
  bool anyTouch_ = false;
  double lastTouchMs_ = 0;
  std::vector<PlatformEvent> events_;
};

}  // namespace eng
