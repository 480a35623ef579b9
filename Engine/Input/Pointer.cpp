#include "Engine/Input/Pointer.h"

#include "Engine/Core/Scene.h"
#include "Engine/Input/EventSystem.h"

namespace eng::Input {

bool PointerHeld() {
  Scene* scene = Scene::Current();
  const EventSystem* events = scene ? scene->FindSystem<EventSystem>() : nullptr;
  return events && events->pointerHeld();
}

}  // namespace eng::Input
