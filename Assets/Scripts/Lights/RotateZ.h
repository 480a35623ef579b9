#pragma once
// Spins its object about its own z axis at a fixed rate of game time.
#include "Engine/Core/Behaviour.h"

class RotateZ : public eng::BehaviourOf<RotateZ> {
 public:
  float rotateSpeed = 90;  // degrees per second
  // Kept for the scene files that set it; nothing reads it.
  bool rotateInEditMode = true;

  void Update() override;
};
