#include "Engine/UI/EventSystem.h"

#include <string>
#include <utility>

#include "Engine/Core/Log.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"

namespace eng {

namespace {
struct UiTarget {
  bool isUi = false;
  Selectable* control = nullptr;
};

// The control a press on `target` reaches: the nearest at or above it, looking no higher
// than the target's canvas. A control found with no canvas above it still makes the
// target a UI one, so that the misplaced control is reported instead of pressed through.
UiTarget FindUiTarget(GameObject* target) {
  UiTarget found;
  for (GameObject* o = target; o; o = o->parent()) {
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
  queue_.push_back({.kind = Kind::SetSlider, .control = slider, .x = value});
}

void EventSystem::PointerDownAt(float x, float y) {
  queue_.push_back({.kind = Kind::DownAt, .x = x, .y = y});
}

void EventSystem::PointerUpAt(float x, float y) {
  queue_.push_back({.kind = Kind::UpAt, .x = x, .y = y});
}

void EventSystem::Step() {
  // Input that handlers queue while this runs waits for the next frame.
  std::vector<QueuedInput> due;
  due.swap(queue_);
  for (const QueuedInput& input : due) Deliver(input);
}

void EventSystem::Deliver(const QueuedInput& input) {
  switch (input.kind) {
    case Kind::Down: BeginPress(input.target.get()); break;
    case Kind::Move: MoveOver(input.target.get()); break;
    case Kind::Up: Release(); break;
    case Kind::DownAt: BeginPress(HitTest(input.x, input.y)); break;
    case Kind::UpAt:
      MoveOver(HitTest(input.x, input.y));
      Release();
      break;
    case Kind::SetToggle:
      if (auto* toggle = static_cast<Toggle*>(input.control.get());
          toggle && ControlTakesInput(*toggle))
        toggle->SetIsOn(input.isOn);
      break;
    case Kind::SetSlider:
      if (auto* slider = static_cast<Slider*>(input.control.get());
          slider && ControlTakesInput(*slider))
        slider->SetValue(input.x);
      break;
  }
}

// --- presses

void EventSystem::BeginPress(GameObject* target) {
  if (held_) {
    Log::Warning("Pointer down while the pointer is already down: the earlier press ends first, "
                 "completing nothing.");
    EndPress(false);
  }
  held_ = true;
  overPressedControl_ = true;
  if (!target || !target->activeInHierarchy()) return;
  const UiTarget ui = FindUiTarget(target);
  if (!ui.isUi) {
    BeginColliderPress(target);
    return;
  }
  if (ui.control && ControlTakesInput(*ui.control)) pressedControl_ = ui.control;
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
  pressedCollider_ = object;
  SendPressBegin(*object);
}

void EventSystem::MoveOver(GameObject* target) {
  const Selectable* pressed = pressedControl_.get();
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
  const Ref<Selectable> control = std::exchange(pressedControl_, nullptr);
  const Ref<GameObject> collider = std::exchange(pressedCollider_, nullptr);
  const bool over = std::exchange(overPressedControl_, false);
  if (Selectable* c = control.get(); c && mayComplete && over && ControlTakesInput(*c))
    c->OnPointerClick();
  if (GameObject* o = collider.get()) SendPressEnd(*o);
}

bool EventSystem::ControlTakesInput(const Selectable& control) const {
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
  return canvas->isActiveAndEnabled() && raycaster->isActiveAndEnabled();
}

// Finding the object under a screen position needs the canvas layout and the collider
// shapes in screen space, which arrive with the window back end. Until then a press at a
// position reaches no object: the held state stays right and nothing is pressed by mistake.
// The hit-test, once written, returns its object here and the press takes the same path
// as scripted input.
GameObject* EventSystem::HitTest(float, float) {
  if (!hitTestNoticeGiven_) {
    hitTestNoticeGiven_ = true;
    Log::Warning("Pointer input at screen positions is not available yet: it reaches no object.");
  }
  return nullptr;
}

}  // namespace eng
