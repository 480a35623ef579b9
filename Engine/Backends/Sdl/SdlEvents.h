#pragma once
// SDL's events as the session's input: the mouse's left button and every finger as pointers
// at points in drawable pixels, keys by name, going to the background and back, quitting.
//
// SDL reports each touch twice, as a finger and as a mouse event it synthesises (marked
// SDL_TOUCH_MOUSEID); the synthesised ones are dropped, so a touch gives one press. The
// first finger down while no other is down is pointer 0, the primary pointer, like the
// mouse; the fingers that join it take 1, 2, ... so they never steal its press.
#include <cstdint>
#include <map>
#include <string>

#include "Engine/Session/PlatformEvent.h"

union SDL_Event;

namespace eng {

class SdlEventTranslator {
 public:
  // The window's size in its own units and in drawable pixels (they differ on a
  // high-density screen).
  void SetSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);

  // None for events the session has no use for.
  PlatformEvent Translate(const SDL_Event& event);

 private:
  int PointerForFinger(int64_t finger, bool down);

  float scaleX_ = 1, scaleY_ = 1;
  float drawableWidth_ = 0, drawableHeight_ = 0;
  bool mouseDown_ = false;
  std::map<int64_t, int> fingers_;  // finger id to pointer id
};

}  // namespace eng
