/*
 * Each Step writes an eased value to every tween's target through a plain function pointer, and
 * the exact end value once the duration has passed. Completion callbacks run only after the list
 * has been compacted, so they may add tweens.
 */
#include "Engine/Core/Tween.h"

#include "Engine/Core/Scene.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"

namespace eng {

float ApplyEase(Ease ease, float t) {
  switch (ease) {
    case Ease::Linear: return t;
    case Ease::OutQuad: return t * (2 - t);
    case Ease::InQuad: return t * t;
    // The halves meet at t = 0.5: 2 * 0.25 = 0.5, and -1 + (4 - 1) * 0.5 = 0.5.
    case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : -1 + (4 - 2 * t) * t;
  }
  return t;
}

TweenSystem::TweenSystem(const Clock& clock) : clock_(clock) {}

void TweenSystem::Add(Component& target, float from, float to, double duration, Apply apply,
                      std::function<void()> onComplete, Ease ease) {
  tweens_.push_back({Ref<Component>(&target), from, to, clock_.time(), duration, apply,
                     std::move(onComplete), ease, clock_.frame()});
}

void TweenSystem::Step() {
  const double now = clock_.time();
  finished_.clear();
  size_t keep = 0;
  const size_t count = tweens_.size();
  for (size_t i = 0; i < count; ++i) {
    // This reference points into tweens_, so an apply function must not add tweens.
    Tween& tw = tweens_[i];
    Component* target = tw.target.get();
    if (!target) continue;
    // A tween takes its first step in the frame after it was added.
    if (tw.registeredFrame >= clock_.frame()) {
      if (keep != i) tweens_[keep] = std::move(tw);
      ++keep;
      continue;
    }
    // A zero duration ends here, so the division below never sees it.
    if (TimeHasPassed(now, tw.start, tw.duration)) {
      tw.apply(*target, tw.to);
      finished_.push_back(std::move(tw));
      continue;
    }
    const float t = static_cast<float>((now - tw.start) / tw.duration);
    tw.apply(*target, tw.from + (tw.to - tw.from) * ApplyEase(tw.ease, t));
    if (keep != i) tweens_[keep] = std::move(tw);
    ++keep;
  }
  tweens_.resize(keep);
  // The target is tested again for each tween, since an earlier callback may have destroyed it.
  for (Tween& tw : finished_)
    if (tw.onComplete && tw.target) tw.onComplete();
  finished_.clear();
}

void TweenInScene(Component& target, float from, float to, double duration,
                  TweenSystem::Apply apply, std::function<void()> onComplete, Ease ease) {
  if (Scene* scene = target.scene())
    scene->tweens().Add(target, from, to, duration, apply, std::move(onComplete), ease);
}

namespace {
// The cast relies on MoveLocalY, which passes this function only with a Transform.
void ApplyLocalY(Component& c, float v) {
  auto& t = static_cast<Transform&>(c);
  Vec3 p = t.localPosition();
  p.y = v;
  t.SetLocalPosition(p);
}
}  // namespace

void MoveLocalY(Transform& transform, float y, double duration, std::function<void()> onComplete,
                Ease ease) {
  TweenInScene(transform, transform.localPosition().y, y, duration, ApplyLocalY,
               std::move(onComplete), ease);
}

}  // namespace eng
