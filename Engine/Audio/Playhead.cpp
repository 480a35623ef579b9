#include "Engine/Audio/Playhead.h"

#include "Engine/Core/Component.h"
#include "Engine/Core/Scene.h"

namespace eng {

double GameTimeOf(const Component& component) {
  const Scene* scene = component.scene();
  return scene ? scene->clock().time() : 0;
}

}  // namespace eng
