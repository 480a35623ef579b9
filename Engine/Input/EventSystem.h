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
//
// Touches at screen points (pixels from the top-left corner) find their object first
// (HitTest.h: the UI over the world, topmost first, then 2D colliders through the main
// camera, then the UI behind the world) and then take the same path. Fingers are told
// apart by their pointer id: the first finger down while none is held is the primary one;
// every other finger is ignored, down, moves and up, until it lifts, so a second finger
// never steals the first one's press. A slider pressed at a point takes the value under the
// finger along its rectangle (left end its minimum, right end its maximum) and follows the
// finger while it moves, until it lifts. Scripted input aimed at objects counts as pointer 0.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "Engine/Core/Scene.h"
#include "Engine/Render/DrawList.h"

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
  // At a screen position, pixels from the top-left corner (window and browser back ends,
  // scripts).
  void PointerDownAt(float x, float y, int pointerId = 0);
  void PointerMoveAt(float x, float y, int pointerId = 0);
  void PointerUpAt(float x, float y, int pointerId = 0);

  // What a touch at the screen position would reach now (see HitTest.h): the image's or the
  // collider's object, or null. Not queued: it reads the scene as it stands.
  GameObject* HitTestAt(float x, float y);
  // Whether a finger could press `target` now: somewhere on its place on the screen (its
  // rectangle, or its collider's box as the main camera maps it) a touch would reach it or
  // what lies under it. Off the screen, hidden or covered: no. With `middle`, also where to
  // press it: the middle of the points of its place where a touch reaches it.
  bool TouchReaches(const GameObject& target, Vec2* middle = nullptr);

  // Told of every control and 2D-collider object that input reaches, just before it acts:
  // a button's completed click, a toggle's tap, a slider's drag, the beginning of a press on
  // a collider. For tools that watch what a run touched (the soak); one listener at a time.
  using ReachListener = std::function<void(GameObject& reached)>;
  void SetReachListener(ReachListener listener) { reachListener_ = std::move(listener); }

  // How many presses a control or a collider took so far, a scripted tap on a toggle or drag
  // of a slider counting as one (a press on nothing, or on what takes no input, does not).
  int64_t pressesTaken() const { return pressesTaken_; }

  // The primary pointer is down, as far as the input delivered so far tells.
  bool pointerHeld() const { return held_; }
  int queuedInput() const { return static_cast<int>(queue_.size()); }

 private:
  enum class Kind { Down, Move, Up, DownAt, MoveAt, UpAt, SetToggle, SetSlider };
  struct QueuedInput {
    Kind kind = Kind::Down;
    Ref<GameObject> target = nullptr;
    Ref<Selectable> control = nullptr;
    float x = 0, y = 0;  // screen position, or the slider's value
    bool isOn = false;
    int pointer = 0;
  };

  void Deliver(const QueuedInput& input);
  void DownAt(const QueuedInput& input);
  void MoveAt(const QueuedInput& input);
  void UpAt(const QueuedInput& input);
  bool IsOtherFinger(int pointer) const;
  void DragPressedSlider(float x, float y);
  void BeginPress(GameObject* target, int pointer);
  void MoveOver(GameObject* target);
  void Release();
  void EndPress(bool mayComplete);
  void BeginColliderPress(GameObject* target);
  bool ControlTakesInput(const Selectable& control) const;
  void Reached(GameObject& object) const;

  Scene& scene_;
  std::vector<QueuedInput> queue_;
  bool held_ = false;
  int primaryPointer_ = 0;             // the finger that holds the press, while held
  std::vector<int> ignoredPointers_;  // fingers that went down while another held
  Ref<Selectable> pressedControl_;
  Ref<GameObject> pressedCollider_;
  bool overPressedControl_ = false;
  DrawList hitList_;  // rebuilt for each touch at a point; kept for its storage
  ReachListener reachListener_;
  int64_t pressesTaken_ = 0;
};

}  // namespace eng
