#pragma once
// One thing a platform saw happen, handed to the session as it is: pointer input at a point,
// a key, a press on a named control (a screen reader's or a keyboard's, through the page's
// mirror of the controls), going to the background and back, a request to quit. The session delivers it to the
// scene (and to a recorder), so every platform's input takes the same path.
#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Ref.h"

namespace eng {

struct PlatformEvent {
  enum Kind {
    None,
    PointerDown,
    PointerMove,
    PointerUp,
    KeyDown,
    KeyUp,
    // The primary pointer goes down on `target` / comes up, / a slider is set to `value`:
    // as a script's press, release and slide.
    ControlDown,
    ControlUp,
    ControlSet,
    Background,
    Foreground,
    Quit
  };
  Kind kind = None;
  float x = 0, y = 0;  // pointer events: screen pixels from the top-left corner
  int pointer = 0;     // 0 is the primary pointer (the mouse, the first finger down)
  std::string key;     // key events: the key's name ("Space", "Escape", "A")
  Ref<GameObject> target;  // control events
  float value = 0;         // ControlSet
};

}  // namespace eng
