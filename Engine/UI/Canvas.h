#pragma once
// A canvas is the root of a tree of UI controls. The GraphicRaycaster on the canvas's own
// object is what lets touches reach the controls under it: switching it off (as a
// full-screen video does) silences that canvas alone, so a control that has to stay
// operable meanwhile lives under another canvas with a raycaster of its own.
#include "Engine/Core/Component.h"

namespace eng {

class GraphicRaycaster;

class Canvas : public ComponentOf<Canvas> {
 public:
  // The raycaster on this canvas's object, or null.
  GraphicRaycaster* raycaster() const;
  // The nearest canvas at or above `object`, or null.
  static Canvas* Of(const GameObject* object);
};

class GraphicRaycaster : public ComponentOf<GraphicRaycaster> {};

}  // namespace eng
