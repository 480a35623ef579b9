#include "Engine/Backends/Sdl/SdlEvents.h"

#include <SDL.h>

namespace eng {

void SdlEventTranslator::SetSizes(int windowWidth, int windowHeight, int drawableWidth,
                                  int drawableHeight) {
  scaleX_ =
      windowWidth > 0 ? static_cast<float>(drawableWidth) / static_cast<float>(windowWidth) : 1;
  scaleY_ =
      windowHeight > 0 ? static_cast<float>(drawableHeight) / static_cast<float>(windowHeight) : 1;
  drawableWidth_ = static_cast<float>(drawableWidth);
  drawableHeight_ = static_cast<float>(drawableHeight);
}

PlatformEvent SdlEventTranslator::Translate(const SDL_Event& event) {
  PlatformEvent out;
  switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      // An up with no down: pressed outside the window.
      if (down == pointers_.mouseDown()) break;
      pointers_.SetMouseDown(down);
      out.kind = down ? PlatformEvent::PointerDown : PlatformEvent::PointerUp;
      out.pointer = PointerIds::kMouse;
      out.x = static_cast<float>(event.button.x) * scaleX_;
      out.y = static_cast<float>(event.button.y) * scaleY_;
      break;
    }
    case SDL_MOUSEMOTION:
      if (event.motion.which == SDL_TOUCH_MOUSEID || !pointers_.mouseDown()) break;
      out.kind = PlatformEvent::PointerMove;
      out.pointer = PointerIds::kMouse;
      out.x = static_cast<float>(event.motion.x) * scaleX_;
      out.y = static_cast<float>(event.motion.y) * scaleY_;
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const int pointer = pointers_.Finger(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
      if (pointer < 0) break;  // a finger that went down before we listened
      out.kind = event.type == SDL_FINGERDOWN ? PlatformEvent::PointerDown
                 : event.type == SDL_FINGERUP ? PlatformEvent::PointerUp
                                              : PlatformEvent::PointerMove;
      out.pointer = pointer;
      out.x = event.tfinger.x * drawableWidth_;
      out.y = event.tfinger.y * drawableHeight_;
      if (event.type == SDL_FINGERUP) pointers_.Lift(event.tfinger.fingerId);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (event.key.repeat) break;  // a held key is one press
      out.kind = event.type == SDL_KEYDOWN ? PlatformEvent::KeyDown : PlatformEvent::KeyUp;
      out.key = SDL_GetKeyName(event.key.keysym.sym);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_MINIMIZED) out.kind = PlatformEvent::Background;
      if (event.window.event == SDL_WINDOWEVENT_RESTORED) out.kind = PlatformEvent::Foreground;
      break;
    case SDL_APP_DIDENTERBACKGROUND: out.kind = PlatformEvent::Background; break;
    case SDL_APP_DIDENTERFOREGROUND: out.kind = PlatformEvent::Foreground; break;
    case SDL_QUIT:
    case SDL_APP_TERMINATING: out.kind = PlatformEvent::Quit; break;
    default: break;
  }
  return out;
}

}  // namespace eng
