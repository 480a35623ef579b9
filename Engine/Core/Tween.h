#pragma once
// Tweens: a value of a target eased from its current value to an end value over a
// duration of game time, with an optional completion callback. A tween whose target is
// destroyed is dropped without calling its completion; the final value is written exactly.
#include <cstdint>
#include <functional>
#include <vector>

#include "Engine/Core/Ref.h"

namespace eng {

class Clock;
class Component;
class Transform;

enum class Ease { Linear, OutQuad, InQuad, InOutQuad };
float ApplyEase(Ease ease, float t);

class TweenSystem {
 public:
  using Apply = void (*)(Component& target, float value);
  explicit TweenSystem(const Clock& clock);

  void Add(Component& target, float from, float to, double duration, Apply apply,
           std::function<void()> onComplete = {}, Ease ease = Ease::OutQuad);
  int ActiveCount() const { return static_cast<int>(tweens_.size()); }
  void Step();

 private:
  struct Tween {
    Ref<Component> target;
    float from, to;
    double start, duration;
    Apply apply;
    std::function<void()> onComplete;
    Ease ease;
    int64_t registeredFrame;
  };
  const Clock& clock_;
  std::vector<Tween> tweens_;
  std::vector<Tween> finished_;
};

// Starts a tween on the target's own scene; a target outside a scene has no clock to follow.
void TweenInScene(Component& target, float from, float to, double duration,
                  TweenSystem::Apply apply, std::function<void()> onComplete, Ease ease);
// Moves the object's local y to `y`.
void MoveLocalY(Transform& transform, float y, double duration,
                std::function<void()> onComplete = {}, Ease ease = Ease::OutQuad);

}  // namespace eng
