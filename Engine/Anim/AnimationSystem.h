#pragma once
// Steps every running Animator of a scene in its Animation phase, in the order they were
// enabled. An animator enabled during the phase (by a clip event) first steps next frame.
#include <vector>

#include "Engine/Core/Ref.h"
#include "Engine/Core/Scene.h"

namespace eng {

class Animator;

class AnimationSystem : public SceneSystem {
 public:
  explicit AnimationSystem(Scene& scene) : scene_(scene) {}
  FramePhase phase() const override { return FramePhase::Animation; }
  void Step() override;

  void Add(Animator& animator);
  void Remove(Animator& animator);
  int RunningCount() const;

 private:
  Scene& scene_;
  std::vector<Ref<Animator>> animators_;  // a removed one leaves an empty slot until Step ends
  bool hasGaps_ = false;
};

}  // namespace eng
