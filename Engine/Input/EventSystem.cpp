/*
 * Queues pointer input and plays it out once per Step, turning it into clicks, toggle and slider
 * changes, and collider presses. Input comes aimed at an object, at a control, or at a screen
 * point that a hit test on a fresh draw list resolves. One press is held at a time, by one finger;
 * BeginPress records its control or collider, MoveOver tracks whether the pointer is still over
 * the control, and EndPress completes it. Other fingers are ignored from their landing to their
 * lift. A control must take input both when pressed and when released.
 */
#include "Engine/Input/EventSystem.h"

#include <algorithm>
#include <string>
#include <utility>

#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"
#include "Engine/Drawing/DrawListBuilder.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Input/HitTest.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/RectTransform.h"

namespace eng {

namespace {
// isUi with a null control is a press on bare canvas: it belongs to the UI but presses nothing.
struct UiTarget {
  bool isUi = false;
  Selectable* control = nullptr;
};

// The control a press on `target` reaches: the nearest at or above it, looking no higher
// than the target's canvas. A control found with no canvas above it still makes the
// target a UI one, so that the misplaced control is reported instead of pressed through.
// Scripted input aimed at objects is the first finger's.
constexpr int kScriptedPointer = 0;

UiTarget FindUiTarget(GameObject* target) {
  UiTarget found;
  for (GameObject* o = target; o; o = o->parent()) {
    // The nearest control stays the answer even when it takes no input, so a disabled button
    // inside another control blocks the outer one. A control on the canvas object itself still
    // counts, as it is looked up before the climb stops.
    if (!found.control) found.control = o->GetComponent<Selectable>();
    if (o->GetComponent<Canvas>()) {
      found.isUi = true;
      return found;
    }
  }
  found.isUi = found.control != nullptr;
  return found;
}
}  // namespace

// --- the queue

void EventSystem::PointerDown(GameObject* target) {
  queue_.push_back({.kind = Kind::Down, .target = target});
}

void EventSystem::PointerMove(GameObject* target) {
  queue_.push_back({.kind = Kind::Move, .target = target});
}

void EventSystem::PointerUp() { queue_.push_back({.kind = Kind::Up}); }

void EventSystem::TapToggle(Toggle* toggle, bool isOn) {
  // Reported here, at the call that made the mistake, because Deliver silently drops a null
  // control.
  if (!toggle) {
    Log::Warning("TapToggle needs a toggle; nothing was queued.");
    return;
  }
  queue_.push_back({.kind = Kind::SetToggle, .control = toggle, .isOn = isOn});
}

void EventSystem::DragSlider(Slider* slider, float value) {
  if (!slider) {
    Log::Warning("DragSlider needs a slider; nothing was queued.");
    return;
  }
  // The value travels in the x field, and Deliver reads it back from there.
  queue_.push_back({.kind = Kind::SetSlider, .control = slider, .x = value});
}

void EventSystem::PointerDownAt(float x, float y, int pointerId) {
  queue_.push_back({.kind = Kind::DownAt, .x = x, .y = y, .pointer = pointerId});
}

void EventSystem::PointerMoveAt(float x, float y, int pointerId) {
  queue_.push_back({.kind = Kind::MoveAt, .x = x, .y = y, .pointer = pointerId});
}

void EventSystem::PointerUpAt(float x, float y, int pointerId) {
  queue_.push_back({.kind = Kind::UpAt, .x = x, .y = y, .pointer = pointerId});
}

GameObject* EventSystem::HitTestAt(float x, float y) {
  // Rebuilt on each call, because an earlier input in the same Step may have moved, hidden or
  // shown objects.
  BuildDrawList(scene_, hitList_);
  return eng::HitTestAt(scene_, hitList_, {x, y}).object;
}

bool EventSystem::TouchReaches(const GameObject& target, Vec2* middle) {
  if (!target.IsAlive() || !target.activeInHierarchy()) return false;
  Vec2 c[4];
  // Tells PlaceCornersOf whether to place the object as UI or as a world object.
  const bool isUi = target.GetComponent<RectTransform>() || Canvas::Of(&target);
  if (!PlaceCornersOf(scene_, target, isUi, c)) return false;
  const ScreenInfo& screen = scene_.screen();
  BuildDrawList(scene_, hitList_);
  // A grid over the place, so that a target partly off the screen or partly covered is
  // still found where a finger would find it.
  constexpr float kAt[] = {0.1f, 0.3f, 0.5f, 0.7f, 0.9f};
  // The point returned is the average of the grid points that reach the target. For a 100 by 50
  // box at the origin, covered from x = 60 on, the columns at 10, 30 and 50 reach it, giving (30,
  // 25).
  Vec2 sum{0, 0};
  int hits = 0;
  for (float u : kAt) {
    for (float v : kAt) {
      // Walks u along the top and bottom edges and then v between them, so turned boxes work too.
      // In a 100 by 50 box at the origin, u = 0.1 and v = 0.3 give (10, 15).
      const Vec2 top{c[0].x + u * (c[1].x - c[0].x), c[0].y + u * (c[1].y - c[0].y)};
      const Vec2 bottom{c[3].x + u * (c[2].x - c[3].x), c[3].y + u * (c[2].y - c[3].y)};
      const Vec2 p{top.x + v * (bottom.x - top.x), top.y + v * (bottom.y - top.y)};
      if (p.x < 0 || p.y < 0 || p.x >= screen.width || p.y >= screen.height) continue;
      if (!IsOrUnder(eng::HitTestAt(scene_, hitList_, p).object, target)) continue;
      // Without a middle to work out, the first point that reaches the target settles the answer.
      if (!middle) return true;
      sum = {sum.x + p.x, sum.y + p.y};
      ++hits;
    }
  }
  if (hits == 0) return false;
  *middle = {sum.x / static_cast<float>(hits), sum.y / static_cast<float>(hits)};
  return true;
}

void EventSystem::Step() {
  // Input that handlers queue while this runs waits for the next frame.
  std::vector<QueuedInput> due;
  due.swap(queue_);
  for (const QueuedInput& input : due) Deliver(input);
}

void EventSystem::Deliver(const QueuedInput& input) {
  switch (input.kind) {
    case Kind::Down: BeginPress(input.target.get(), kScriptedPointer); break;
    case Kind::Move: MoveOver(input.target.get()); break;
    case Kind::Up: Release(); break;
    case Kind::DownAt: DownAt(input); break;
    case Kind::MoveAt: MoveAt(input); break;
    case Kind::UpAt: UpAt(input); break;
    case Kind::SetToggle:
      // The cast relies on TapToggle being what queues this kind, always with a Toggle. The change
      // does not touch a press in progress.
      if (auto* toggle = static_cast<Toggle*>(input.control.get());
          toggle && ControlTakesInput(*toggle)) {
        ++pressesTaken_;
        // The listener is told before the value changes, so it hears of the control ahead of
        // whatever the change sets off.
        Reached(*toggle->gameObject());
        toggle->SetIsOn(input.isOn);
      }
      break;
    case Kind::SetSlider:
      if (auto* slider = static_cast<Slider*>(input.control.get());
          slider && ControlTakesInput(*slider)) {
        ++pressesTaken_;
        Reached(*slider->gameObject());
        slider->SetValue(input.x);
      }
      break;
  }
}

// --- fingers at points

bool EventSystem::IsOtherFinger(int pointer) const { return held_ && pointer != primaryPointer_; }

void EventSystem::DownAt(const QueuedInput& input) {
  auto ignored = std::find(ignoredPointers_.begin(), ignoredPointers_.end(), input.pointer);
  if (IsOtherFinger(input.pointer)) {
    // Remembered once until it lifts, so that its lift is recognised even after the holding finger
    // has gone.
    if (ignored == ignoredPointers_.end()) ignoredPointers_.push_back(input.pointer);
    return;
  }
  // A finger whose lift never came is a new finger now.
  if (ignored != ignoredPointers_.end()) ignoredPointers_.erase(ignored);
  // The press comes first: it records the control that the drag reads, so a slider jumps to the
  // finger as soon as it is touched.
  BeginPress(HitTestAt(input.x, input.y), input.pointer);
  DragPressedSlider(input.x, input.y);
}

void EventSystem::MoveAt(const QueuedInput& input) {
  // A finger hovering with no press, or another finger than the one that holds it.
  if (!held_ || IsOtherFinger(input.pointer)) return;
  MoveOver(HitTestAt(input.x, input.y));
  // The drag does not ask whether the finger is still over the slider, so a slider keeps following
  // a finger that has slid off it.
  DragPressedSlider(input.x, input.y);
}

void EventSystem::UpAt(const QueuedInput& input) {
  auto ignored = std::find(ignoredPointers_.begin(), ignoredPointers_.end(), input.pointer);
  // Say finger 1 holds, finger 2 lands, finger 1 lifts and then finger 2 lifts: the last lift is
  // dropped here instead of warning about an up with no press.
  if (ignored != ignoredPointers_.end()) {
    ignoredPointers_.erase(ignored);
    return;
  }
  if (IsOtherFinger(input.pointer)) return;
  // The lift point counts as a last move, so a click is judged by where the finger left the
  // screen. With nothing held, Release gives the warning.
  if (held_) {
    DragPressedSlider(input.x, input.y);
    MoveOver(HitTestAt(input.x, input.y));
  }
  Release();
}

// The value under the finger along the slider's rectangle, from its left edge (the minimum)
// to its right edge (the maximum); past either end it stays at that end.
void EventSystem::DragPressedSlider(float x, float y) {
  auto* slider = dynamic_cast<Slider*>(pressedControl_.get());
  if (!slider || !ControlTakesInput(*slider)) return;
  Vec2 corners[4];
  if (!ScreenCornersOf(*slider->gameObject(), scene_.screen(), corners)) return;
  // The middles of the left and right edges span the slider's own axis, which keeps the drag right
  // for a rotated slider.
  const Vec2 left{(corners[0].x + corners[3].x) / 2, (corners[0].y + corners[3].y) / 2};
  const Vec2 right{(corners[1].x + corners[2].x) / 2, (corners[1].y + corners[2].y) / 2};
  const Vec2 along{right.x - left.x, right.y - left.y};
  const float length2 = along.x * along.x + along.y * along.y;
  // A slider squeezed to almost no length has no direction to measure along, and the division
  // below would blow up.
  if (!(length2 > 1e-6f)) return;
  // Projects the finger onto the axis. With the edges at x = 100 and 300, a finger at x = 150
  // gives 50 * 200 / 40000 = 0.25, which on a range of 0 to 10 sets 2.5.
  const float t = Clamp01(((x - left.x) * along.x + (y - left.y) * along.y) / length2);
  Reached(*slider->gameObject());
  slider->SetValue(Lerp(slider->minValue(), slider->maxValue(), t));
}

// --- presses

void EventSystem::BeginPress(GameObject* target, int pointer) {
  if (held_) {
    Log::Warning("Pointer down while the pointer is already down: the earlier press ends first, "
                 "completing nothing.");
    EndPress(false);
  }
  // Held even when the press lands on nothing, so other fingers stay ignored and the matching lift
  // gives no warning.
  held_ = true;
  primaryPointer_ = pointer;
  overPressedControl_ = true;
  if (!target || !target->activeInHierarchy()) return;
  const UiTarget ui = FindUiTarget(target);
  // Colliders are tried only for targets outside the UI; a UI target without a usable control
  // swallows the press.
  if (!ui.isUi) {
    BeginColliderPress(target);
    return;
  }
  // The control is only remembered here. Its click waits for EndPress, and the listener hears of
  // it then, or earlier through a slider drag.
  if (ui.control && ControlTakesInput(*ui.control)) {
    pressedControl_ = ui.control;
    ++pressesTaken_;
  }
}

void EventSystem::BeginColliderPress(GameObject* target) {
  GameObject* object = ColliderObjectFor(target);
  if (!object) return;
  switch (ColliderRaycasterState(scene_)) {
    case RaycasterState::Absent:
      Log::Warning("The scene has no Physics2DRaycaster; the press on " + object->Path() +
                       " reaches nothing.",
                   object);
      return;
    case RaycasterState::Off: return;
    case RaycasterState::On: break;
  }
  // Recorded before the handlers run, so the press already has its collider when they are called
  // and EndPress can send the matching end.
  pressedCollider_ = object;
  ++pressesTaken_;
  Reached(*object);
  SendPressBegin(*object);
}

void EventSystem::MoveOver(GameObject* target) {
  const Selectable* pressed = pressedControl_.get();
  // Worked out afresh on each move, so sliding off a control and back onto it before lifting still
  // clicks. Moving onto a child of the control counts as being over it.
  overPressedControl_ = pressed && target && target->activeInHierarchy() &&
                        FindUiTarget(target).control == pressed;
}

void EventSystem::Release() {
  if (!held_) {
    Log::Warning("Pointer up with no press in progress; ignored.");
    return;
  }
  EndPress(true);
}

void EventSystem::EndPress(bool mayComplete) {
  // The state is cleared before any handler runs: a handler reads the pointer as up and may
  // queue new input.
  held_ = false;
  // Moves the press into locals, so a new press begun from now on cannot be mixed up with this
  // one.
  const Ref<Selectable> control = std::exchange(pressedControl_, nullptr);
  const Ref<GameObject> collider = std::exchange(pressedCollider_, nullptr);
  const bool over = std::exchange(overPressedControl_, false);
  // Asked again at release, since the control may have been disabled or its canvas switched off
  // during the press.
  if (Selectable* c = control.get(); c && mayComplete && over && ControlTakesInput(*c)) {
    Reached(*c->gameObject());
    c->OnPointerClick();
  }
  // Sent wherever the pointer lifts, and also when a new press cuts this one short, so handlers
  // that began something can finish it. A collider object that is gone gets nothing.
  if (GameObject* o = collider.get()) SendPressEnd(*o);
}

void EventSystem::Reached(GameObject& object) const {
  if (reachListener_) reachListener_(object);
}

bool EventSystem::ControlTakesInput(const Selectable& control) const {
  // Comes before the canvas checks, so a control that is simply off gives no warnings about its
  // setup.
  if (!control.interactable || !control.isActiveAndEnabled()) return false;
  const Canvas* canvas = Canvas::Of(control.gameObject());
  if (!canvas) {
    Log::Warning(std::string(control.TypeName()) + " on " + control.gameObject()->Path() +
                     " is under no Canvas; it takes no input.",
                 control.gameObject());
    return false;
  }
  const GraphicRaycaster* raycaster = canvas->raycaster();
  if (!raycaster) {
    Log::Warning("Canvas on " + canvas->gameObject()->Path() +
                     " has no GraphicRaycaster; its controls take no input.",
                 canvas->gameObject());
    return false;
  }
  // A canvas or raycaster that is present but off is taken as intended and refuses input silently;
  // the warnings above are for missing ones.
  return canvas->isActiveAndEnabled() && raycaster->isActiveAndEnabled();
}

}  // namespace eng
