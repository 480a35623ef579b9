#pragma once
// Marks a part of the picture that a recording of the screen leaves out: the recorder's own
// controls (the person sees them, the clip they send does not). Everything drawn under an
// object that carries it is off the record; the screen itself shows it as before.
#include "Engine/Core/Component.h"

namespace eng {

class GameObject;

class OffRecord : public ComponentOf<OffRecord> {};

// Whether `object` or one of its ancestors carries OffRecord; false for null.
bool IsOffRecord(const GameObject* object);

}  // namespace eng
