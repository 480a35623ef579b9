#pragma once
// Presses on 2D objects: a BoxCollider2D makes an object pressable while a Physics2DRaycaster
// (usually on the camera object) is on. The object that takes a press hears its beginning
// and its end through the PointerHandler behaviours and PressEvents components it carries.
#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/EventList.h"

namespace eng {

// Inherited next to the behaviour base by behaviours that want press begin and end on
// their object's collider:
//   class LongPressItem : public BehaviourOf<LongPressItem>, public PointerHandler { ... };
class PointerHandler {
 public:
  virtual ~PointerHandler() = default;
  virtual void OnPointerDown() {}
  virtual void OnPointerUp() {}
};

class BoxCollider2D : public ComponentOf<BoxCollider2D> {
 public:
  Vec2 size{1, 1};
  Vec2 offset;
};

class Physics2DRaycaster : public ComponentOf<Physics2DRaycaster> {};

// Press begin and end as event lists the scene can wire.
class PressEvents : public ComponentOf<PressEvents> {
 public:
  EventList onPressBegin;
  EventList onPressEnd;
};

// --- the collider path of the event system

// The object whose collider takes a press aimed at `target`: the nearest at or above it
// with an enabled BoxCollider2D, or null.
GameObject* ColliderObjectFor(GameObject* target);

enum class RaycasterState { Absent, Off, On };
// Whether presses reach 2D colliders: decided by the main camera's Physics2DRaycaster when
// it has one, else by whether any raycaster in the scene is on.
RaycasterState ColliderRaycasterState(const Scene& scene);

// Hands the beginning or the end of a press to every active handler on `object`, in
// component order.
void SendPressBegin(GameObject& object);
void SendPressEnd(GameObject& object);

void RegisterInputTypes();

}  // namespace eng
