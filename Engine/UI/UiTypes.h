#pragma once
#include "Engine/Scene/TypeRegistry.h"

namespace eng {

// Registers Canvas, GraphicRaycaster, Image, Text, TextMesh, Button, Toggle and Slider.
void RegisterUITypes();

// The "enabled" flag as a scene field: raycasters, colliders and controls may start off.
template <class T>
TypeBuilder<T>& EnabledField(TypeBuilder<T>& type) {
  return type.Property("enabled", &T::enabled, &T::SetEnabled);
}

}  // namespace eng
