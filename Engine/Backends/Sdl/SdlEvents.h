#pragma once
// SDL's events as the session's input: the mouse's left button and every finger as pointers
// at points in drawable pixels, keys by name, going to the background and back, quitting.
//
// SDL reports each touch twice, as a finger and as a mouse event it synthesises (marked
// SDL_TOUCH_MOUSEID); the synthesised ones are dropped, so a touch gives one press. Fingers
// and the mouse are numbered as PointerIds says.
#include <cstdint>
#include <string>

#include "Engine/Input/PointerIds.h"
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
  float scaleX_ = 1, scaleY_ = 1;
  float drawableWidth_ = 0, drawableHeight_ = 0;
  PointerIds pointers_;
};

}  // namespace eng
