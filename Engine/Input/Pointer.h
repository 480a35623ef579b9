#pragma once
// The primary pointer (the first touch on a phone, the left mouse button on a desktop), for
// behaviours that poll it.
namespace eng::Input {

// Held down in the current scene, as far as the input delivered so far tells; false when
// the scene has no event system yet.
bool PointerHeld();

}  // namespace eng::Input
