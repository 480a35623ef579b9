#pragma once
// The event system: the scene's one way in for touches. Input is queued at any time and
// delivered in order in the Input phase of the next frame, before the "each frame" calls.
//
// A press aimed at an object takes one of two paths:
// - UI: an object under a Canvas. The nearest control (button, toggle, slider) at or above
//   it, within its canvas, takes the press if it is interactable, shown and enabled, and
//   its canvas's GraphicRaycaster is on. Releasing over the control that took the press
//   completes a tap (a button clicks, a toggle flips); a release after the control became
//   unreachable (its raycaster switched off, say) completes nothing.
// - 2D colliders: otherwise, the nearest object at or above it with an enabled
//   BoxCollider2D takes the press while the scene's Physics2DRaycaster is on; its handlers
//   hear the beginning, and the end goes to that same object wherever the pointer is then,
//   even if the raycaster was switched off in between (hidden or destroyed meanwhile, it
//   hears nothing: such objects take no calls of any kind).
// Anything else (a hidden object, a raycaster that is off, a control that is not
// interactable) takes nothing; the pointer is held all the same.
#include <vector>

#include "Engine/Core/Scene.h"

namespace eng {

class Selectable;
class Slider;
class Toggle;

class EventSystem : public SceneSystem {
 public:
  explicit EventSystem(Scene& scene) : scene_(scene) {}
  FramePhase phase() const override { return FramePhase::Input; }
  void Step() override;

  // --- queued input (scripted runs, tests and back ends)
  // The primary pointer goes down on `target` (null: on nothing).
  void PointerDown(GameObject* target);
  // The pointer moves over `target` (null: over nothing) without being released.
  void PointerMove(GameObject* target);
  void PointerUp();
  // A tap that leaves the toggle at `isOn`, or a drag that leaves the slider at `value`;
  // delivered under the same conditions as a press on the control.
  void TapToggle(Toggle* toggle, bool isOn);
  void DragSlider(Slider* slider, float value);
  // At a screen position (window back ends).
  void PointerDownAt(float x, float y);
  void PointerUpAt(float x, float y);

  // The primary pointer is down, as far as the input delivered so far tells.
  bool pointerHeld() const { return held_; }
  int queuedInput() const { return static_cast<int>(queue_.size()); }

 private:
  enum class Kind { Down, Move, Up, DownAt, UpAt, SetToggle, SetSlider };
  struct QueuedInput {
    Kind kind = Kind::Down;
    Ref<GameObject> target = nullptr;
    Ref<Selectable> control = nullptr;
    float x = 0, y = 0;  // screen position, or the slider's value
    bool isOn = false;
  };

  void Deliver(const QueuedInput& input);
  void BeginPress(GameObject* target);
  void MoveOver(GameObject* target);
  void Release();
  void EndPress(bool mayComplete);
  void BeginColliderPress(GameObject* target);
  bool ControlTakesInput(const Selectable& control) const;
  GameObject* HitTest(float x, float y);

  Scene& scene_;
  std::vector<QueuedInput> queue_;
  bool held_ = false;
  Ref<Selectable> pressedControl_;
  Ref<GameObject> pressedCollider_;
  bool overPressedControl_ = false;
  bool hitTestNoticeGiven_ = false;
};

}  // namespace eng
