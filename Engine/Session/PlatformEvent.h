#pragma once
// One thing a platform saw happen, handed to the session as it is: pointer input at a point,
// a key, going to the background and back, a request to quit. The session delivers it to the
// scene (and to a recorder), so every platform's input takes the same path.
#include <string>

namespace eng {

struct PlatformEvent {
  enum Kind {
    None,
    PointerDown,
    PointerMove,
    PointerUp,
    KeyDown,
    KeyUp,
    Background,
    Foreground,
    Quit
  };
  Kind kind = None;
  float x = 0, y = 0;  // pointer events: screen pixels from the top-left corner
  int pointer = 0;     // 0 is the primary pointer (the mouse, the first finger down)
  std::string key;     // key events: the key's name ("Space", "Escape", "A")
};

}  // namespace eng
