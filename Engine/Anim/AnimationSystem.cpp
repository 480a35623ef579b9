#include "Engine/Anim/AnimationSystem.h"

#include <algorithm>

#include "Engine/Anim/Animator.h"

namespace eng {

void AnimationSystem::Step() {
  const double delta = scene_.clock().deltaTime();
  // Index loop over the count at the start: events may enable or disable animators.
  const size_t count = animators_.size();
  for (size_t i = 0; i < count; ++i)
    if (Animator* animator = animators_[i].get()) animator->Step(delta);
  if (!hasGaps_) return;
  hasGaps_ = false;
  animators_.erase(std::remove_if(animators_.begin(), animators_.end(),
                                  [](const Ref<Animator>& a) { return !a; }),
                   animators_.end());
}

void AnimationSystem::Add(Animator& animator) { animators_.push_back(Ref<Animator>(&animator)); }

void AnimationSystem::Remove(Animator& animator) {
  for (auto& slot : animators_) {
    if (slot.raw() != &animator) continue;
    slot.reset();
    hasGaps_ = true;
  }
}

int AnimationSystem::RunningCount() const {
  return static_cast<int>(std::count_if(animators_.begin(), animators_.end(),
                                        [](const Ref<Animator>& a) { return a.get() != nullptr; }));
}

}  // namespace eng
