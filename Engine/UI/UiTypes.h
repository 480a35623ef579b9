#pragma once
#include "Engine/Core/TypeRegistry.h"

namespace eng {

// Registers Canvas, GraphicRaycaster, Image, Text, TextMesh, Button, Toggle and Slider.
void RegisterUITypes();

}  // namespace eng
