#pragma once
// The screen a frame is laid out for: its size in pixels and the insets that controls keep
// clear of. The platform reports it; the session hands it to the scene every frame.
namespace eng {

// Insets of the screen that controls must keep clear of (notches, rounded corners, the
// home indicator), in pixels.
struct SafeArea {
  float top = 0, right = 0, bottom = 0, left = 0;
  friend bool operator==(const SafeArea&, const SafeArea&) = default;
};

struct ScreenInfo {
  int width = 1080, height = 1920;  // pixels; the default is a 9:16 portrait phone
  SafeArea safeArea;
  friend bool operator==(const ScreenInfo&, const ScreenInfo&) = default;
};

}  // namespace eng
