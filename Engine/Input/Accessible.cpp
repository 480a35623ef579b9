/*
 * Works out which named controls a press could reach in the current frame and which live text is
 * drawn, and tells whether either differs from last time. Update first runs Signature, which
 * hashes what the listing depends on and, in the same pass over the draw list, gathers the
 * candidates and live texts. Build runs only when that hash moved: it filters the candidates by
 * name, input state, screen place and a hit test, and fills the spare view. Build therefore relies
 * on Signature having just run for the same scene and list.
 */
#include "Engine/Input/Accessible.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Transform.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Input/HitTest.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"

namespace eng {

// Leaves out the object reference: the id already stands for it, since IdOf gives each object its
// own. Update uses this to decide whether the new list differs from the old.
bool operator==(const AccessibleControl& a, const AccessibleControl& b) {
  return a.id == b.id && a.name == b.name && a.role == b.role && a.checked == b.checked &&
         a.value == b.value && a.minValue == b.minValue && a.maxValue == b.maxValue &&
         a.wholeNumbers == b.wholeNumbers && a.rect == b.rect;
}

namespace {

// FNV-1a over the raw bytes of each value, so T must be trivially copyable. Equal means equal
// bytes: 0.0 and -0.0 hash differently, which costs a needless rebuild. Pointers count by address,
// not by what they point to.
struct Hash {
  uint64_t h = 1469598103934665603ull;
  template <class T>
  void Add(const T& value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    for (unsigned char b : bytes) h = (h ^ b) * 1099511628211ull;
  }
  void Add(const std::string& text) {
    // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" feeds
    // other bytes than "a" then "bc".
    Add(text.size());
    for (char c : text) Add(c);
  }
};

// A disabled Accessible does not stop the climb; an enabled one further up still names the object.
// A null object gives null.
const Accessible* NamedAtOrAbove(const GameObject* object) {
  for (; object; object = object->parent()) {
    if (const auto* named = object->GetComponent<Accessible>(); named && named->enabled())
      return named;
  }
  return nullptr;
}

// The order decides when an object carries several controls: a Button wins over a Toggle, and a
// Toggle over a Slider.
const Selectable* ControlOn(const GameObject& object) {
  if (const Selectable* c = object.GetComponent<Button>()) return c;
  if (const Selectable* c = object.GetComponent<Toggle>()) return c;
  return object.GetComponent<Slider>();
}

// As the event system decides, without its warnings: a control a press would reach.
bool ControlTakesInput(const Selectable& control) {
  if (!control.interactable || !control.isActiveAndEnabled()) return false;
  const Canvas* canvas = Canvas::Of(control.gameObject());
  const GraphicRaycaster* raycaster = canvas ? canvas->raycaster() : nullptr;
  return raycaster && canvas->isActiveAndEnabled() && raycaster->isActiveAndEnabled();
}

bool ColliderTakesInput(const Scene& scene, const GameObject& object) {
  // Looks at the object itself and not at its parents, so the Accessible has to sit on the
  // collider's own object to be listed.
  const auto* box = object.GetComponent<BoxCollider2D>();
  return box && box->enabled() && ColliderRaycasterState(scene) == RaycasterState::On;
}

// The part of the corners' box that lies on the screen; false when none does.
bool OnScreenPart(const Vec2 corners[4], const ScreenInfo& screen, ScreenRect* out) {
  float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
  for (int i = 1; i < 4; ++i) {
    left = std::min(left, corners[i].x);
    right = std::max(right, corners[i].x);
    top = std::min(top, corners[i].y);
    bottom = std::max(bottom, corners[i].y);
  }
  // Clips the box to the screen. On a screen 800 wide, a box from x = -30 to 50 becomes 0 to 50.
  left = std::max(left, 0.f);
  top = std::max(top, 0.f);
  right = std::min(right, static_cast<float>(screen.width));
  bottom = std::min(bottom, static_cast<float>(screen.height));
  // At least one whole pixel must remain each way: a box clipped to 0 to 0.5 is dropped. Written
  // as a negation so that a NaN extent fails as well.
  if (!(right - left >= 1 && bottom - top >= 1)) return false;
  *out = {left, top, right - left, bottom - top};
  return true;
}

}  // namespace

const std::string& Accessible::SpokenName() const {
  return nameFromObject ? gameObject()->name() : name;
}

void Accessible::Awake() {
  // A live text may go without a name, since its text is what gets read. The check runs once, so a
  // name blanked later gives no warning, though Build still skips it.
  if (SpokenName().find_first_not_of(" \t") == std::string::npos && !live)
    Log::Warning("Accessible on " + gameObject()->Path() +
                     " has no name; screen readers will not list it.",
                 gameObject());
}

GameObject* AccessibleMirror::Find(int id) const {
  for (const AccessibleControl& control : view_.controls)
    if (control.id == id) return control.object.get();
  return nullptr;
}

int AccessibleMirror::IdOf(const GameObject& object) {
  for (const auto& [ref, id] : ids_)
    if (ref.get() == &object) return id;
  // Entries of dead objects are dropped only when a new object needs an id. Ids count upwards and
  // are not handed out again, so an old id cannot come to mean another object.
  ids_.erase(std::remove_if(ids_.begin(), ids_.end(), [](const auto& e) { return !Alive(e.first); }),
             ids_.end());
  ids_.emplace_back(const_cast<GameObject*>(&object), nextId_);
  return nextId_++;
}

// What the listing depends on: every drawn item's place (a touch finds its target among
// them), the named objects and the state of their controls, the live texts.
uint64_t AccessibleMirror::Signature(const Scene& scene, const DrawList& list) {
  // Filled here as a side effect and read by Build afterwards; clearing keeps the storage for the
  // next frame.
  candidates_.clear();
  live_.clear();
  Hash hash;
  hash.Add(list.width);
  hash.Add(list.height);
  for (const DrawItem& item : list.items) {
    hash.Add(item.object);
    hash.Add(item.kind);
    hash.Add(item.bounds);
    const Accessible* named = NamedAtOrAbove(item.object);
    if (!named) continue;
    if (named->live && item.kind == DrawKind::Text) {
      // An object can own several text items, so it is entered once, while the text of each item
      // goes into the hash.
      if (std::find(live_.begin(), live_.end(), named) == live_.end()) live_.push_back(named);
      hash.Add(item.text);
    }
    // One candidate per Accessible, however many items it draws. It keeps the lowest sequence
    // among them: items 7, 4 and 9 give 4, which later sets its place in the list.
    auto found = std::find_if(candidates_.begin(), candidates_.end(),
                              [named](const Candidate& c) { return c.accessible == named; });
    if (found == candidates_.end())
      candidates_.push_back({named, item.sequence});
    else
      found->sequence = std::min(found->sequence, item.sequence);
  }
  hash.Add(ColliderRaycasterState(scene));
  for (const Candidate& candidate : candidates_) {
    const GameObject& object = *candidate.accessible->gameObject();
    hash.Add(candidate.accessible);
    hash.Add(candidate.accessible->SpokenName());
    if (const Selectable* control = ControlOn(object)) {
      // Input state is hashed apart from the picture because a control can stop taking input while
      // its drawn items stay where they are.
      hash.Add(ControlTakesInput(*control));
      if (const auto* toggle = dynamic_cast<const Toggle*>(control)) hash.Add(toggle->isOn());
      if (const auto* slider = dynamic_cast<const Slider*>(control)) {
        hash.Add(slider->value());
        hash.Add(slider->minValue());
        hash.Add(slider->maxValue());
      }
    } else {
      hash.Add(ColliderTakesInput(scene, object));
    }
  }
  return hash.h;
}

void AccessibleMirror::Build(const Scene& scene, const DrawList& list, AccessibleView& out) {
  out.controls.clear();
  out.liveText.clear();
  // Puts controls in drawing order by their first drawn item, so the listing does not depend on
  // how they were gathered.
  std::sort(candidates_.begin(), candidates_.end(),
            [](const Candidate& a, const Candidate& b) { return a.sequence < b.sequence; });
  for (const Candidate& candidate : candidates_) {
    const Accessible& named = *candidate.accessible;
    const GameObject& object = *named.gameObject();
    const std::string& spoken = named.SpokenName();
    if (spoken.find_first_not_of(" \t") == std::string::npos) continue;
    const Selectable* control = ControlOn(object);
    // An object with a control is judged by that control alone; a collider on it does not make up
    // for a control that is off.
    if (control ? !ControlTakesInput(*control) : !ColliderTakesInput(scene, object)) continue;
    Vec2 corners[4];
    AccessibleControl entry;
    if (!PlaceCornersOf(scene, object, control != nullptr, corners) ||
        !OnScreenPart(corners, scene.screen(), &entry.rect))
      continue;
    // The middle of the visible part, not of the whole object: a control spanning x = -40 to 40
    // has its visible part from 0 to 40 and is tested at x = 20.
    const Vec2 middle{entry.rect.x + entry.rect.width / 2, entry.rect.y + entry.rect.height / 2};
    // A hit on a child counts, such as the label of a button. Anything else on top at that point
    // hides the control from the list.
    if (!IsOrUnder(HitTestAt(scene, list, middle).object, object)) continue;
    // Asked for after the checks have passed, so objects that are not listed use up no id.
    entry.id = IdOf(object);
    entry.object = const_cast<GameObject*>(&object);
    entry.name = spoken;
    // A plain button or a collider matches neither cast and keeps the default Button role.
    if (const auto* toggle = dynamic_cast<const Toggle*>(control)) {
      entry.role = AccessibleRole::Switch;
      entry.checked = toggle->isOn();
    } else if (const auto* slider = dynamic_cast<const Slider*>(control)) {
      entry.role = AccessibleRole::Slider;
      entry.value = slider->value();
      entry.minValue = slider->minValue();
      entry.maxValue = slider->maxValue();
      entry.wholeNumbers = slider->wholeNumbers();
    }
    out.controls.push_back(std::move(entry));
  }
  // Walks the list again for each live object, so the texts of one object stay together even when
  // other texts are drawn between them.
  for (const Accessible* named : live_) {
    for (const DrawItem& item : list.items) {
      if (item.kind != DrawKind::Text || NamedAtOrAbove(item.object) != named || item.text.empty())
        continue;
      if (!out.liveText.empty()) out.liveText += '\n';
      out.liveText += item.text;
    }
  }
}

bool AccessibleMirror::Update(const Scene& scene, const DrawList& list) {
  const uint64_t signature = Signature(scene, list);
  // built_ forces the first build, as a first signature could happen to equal the initial 0.
  if (built_ && signature == signature_) return false;
  signature_ = signature;
  built_ = true;
  Build(scene, list, next_);
  // A moved signature need not change the view: something unrelated may have moved in the picture.
  // The caller hears of a change only when the told content differs.
  const bool changed = next_.liveText != view_.liveText || next_.controls != view_.controls;
  // The old view becomes the buffer for the next Build, which clears it first and so reuses its
  // storage.
  std::swap(next_, view_);
  return changed;
}

void RegisterAccessibleTypes() {
  TypeRegistrar<Accessible>("Accessible", [](TypeBuilder<Accessible>& type) {
    EnabledField(type)
        .Field("name", &Accessible::name)
        .Field("nameFromObject", &Accessible::nameFromObject)
        .Field("live", &Accessible::live);
  });
}

}  // namespace eng
