#pragma once
// What a screen reader and a keyboard are told of the picture. The scene names its controls
// (an `Accessible` with a `name` on a button's, toggle's, slider's or 2D collider's object)
// and the texts that speak (`live`: the subtitle line); the platform mirrors them as the
// browser's own elements.
//
// AccessibleMirror::Update reads the frame's draw list and lists exactly the named controls
// a finger could press now: drawn, taking input (interactable, their raycaster on), with a
// part of their place on the screen, and not covered there (a touch at the middle of that
// part reaches them). Each keeps an id for as long as its object lives, so a platform keeps
// one element per control (and its focus) while the control moves. The list is worked out
// again only when something a touch depends on changed in the draw list, and Update says
// whether what it tells changed, so a platform does its work only then.
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Ref.h"
#include "Engine/Render/DrawList.h"

namespace eng {

class Scene;

class Accessible : public ComponentOf<Accessible> {
 public:
  void Awake() override;
  // What a screen reader calls the control.
  std::string name;
  // The object's own name is its name instead (clones named after what they show).
  bool nameFromObject = false;
  // `name`, or the object's name.
  const std::string& SpokenName() const;
  // The object's text is read out, politely, each time it changes.
  bool live = false;
};

enum class AccessibleRole { Button, Switch, Slider };

struct AccessibleControl {
  int id = 0;
  Ref<GameObject> object;
  std::string name;
  AccessibleRole role = AccessibleRole::Button;
  bool checked = false;                       // a switch's state
  float value = 0, minValue = 0, maxValue = 1;  // a slider's
  bool wholeNumbers = false;
  ScreenRect rect;  // the part of its place on the screen, screen pixels
};
bool operator==(const AccessibleControl& a, const AccessibleControl& b);

struct AccessibleView {
  std::vector<AccessibleControl> controls;
  std::string liveText;  // the live texts that are drawn, one line each
};

class AccessibleMirror {
 public:
  // True when the view changed since the last call.
  bool Update(const Scene& scene, const DrawList& list);
  const AccessibleView& view() const { return view_; }
  // The object of a control listed now, by its id; null when it is gone.
  GameObject* Find(int id) const;

 private:
  struct Candidate {
    const Accessible* accessible = nullptr;
    int sequence = 0;
  };
  uint64_t Signature(const Scene& scene, const DrawList& list);
  void Build(const Scene& scene, const DrawList& list, AccessibleView& out);
  int IdOf(const GameObject& object);

  std::vector<Candidate> candidates_;
  std::vector<const Accessible*> live_;
  uint64_t signature_ = 0;
  bool built_ = false;
  AccessibleView view_;
  AccessibleView next_;
  std::vector<std::pair<Ref<GameObject>, int>> ids_;
  int nextId_ = 1;
};

void RegisterAccessibleTypes();

}  // namespace eng
