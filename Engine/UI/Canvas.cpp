#include "Engine/UI/Canvas.h"

namespace eng {

GraphicRaycaster* Canvas::raycaster() const { return GetComponent<GraphicRaycaster>(); }

Canvas* Canvas::Of(const GameObject* object) {
  for (const GameObject* o = object; o; o = o->parent())
    if (Canvas* canvas = o->GetComponent<Canvas>()) return canvas;
  return nullptr;
}

}  // namespace eng
