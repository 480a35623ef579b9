#pragma once
// The controls a press can reach: buttons, toggles and sliders. The event system decides
// whether a press gets through (see EventSystem.h); the controls only say what a completed
// tap means to them and keep their value.
//
// What a person sees of them: a toggle's own Image is its background and `graphic` its check
// mark, shown exactly while it is on. A slider's `fillRect` and `handleRect` are objects
// under it whose RectTransforms follow its normalised value n (0 at minValue, 1 at
// maxValue): the fill's anchorMax.x is n, so it covers the track from its left edge (its
// anchorMin.x, 0 as a rule) to the value; the handle's anchorMin.x and anchorMax.x are both
// n, so it stands on the value. They follow every change of value or range, notified or not.
//
// Toggles and sliders raise onValueChanged with their new value (bool, float) whenever the
// value changes through SetIsOn / SetValue, never when it stays the same and never through
// the WithoutNotify setters, which are for restoring state (and for the scene loader).
#include "Engine/Core/Component.h"
#include "Engine/Core/EventList.h"

namespace eng {

class Selectable : public Component {
 public:
  bool interactable = true;
  // A press that began on this control ended over it.
  virtual void OnPointerClick() {}
};

class Button : public ComponentOf<Button, Selectable> {
 public:
  void OnPointerClick() override { onClick.Invoke(*this); }
  EventList onClick;
};

class Toggle : public ComponentOf<Toggle, Selectable> {
 public:
  bool isOn() const { return isOn_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  void OnPointerClick() override { SetIsOn(!isOn_); }

  EventList onValueChanged;
  // Shown while the toggle is on; optional.
  Ref<GameObject> graphic;

  // The graphic is only known once the scene's references are resolved.
  void Awake() override { ShowGraphic(); }

 private:
  bool Place(bool on);
  void ShowGraphic();
  bool isOn_ = false;
};

class Slider : public ComponentOf<Slider, Selectable> {
 public:
  float minValue() const { return min_; }
  float maxValue() const { return max_; }
  bool wholeNumbers() const { return whole_; }
  float value() const { return value_; }
  // The value's place in the range, 0 … 1; 0 for a range of no width.
  float normalizedValue() const;

  // A new range or rounding rule re-places the value, which notifies when it moves.
  void SetMinValue(float v);
  void SetMaxValue(float v);
  void SetWholeNumbers(bool whole);

  // Clamped into the range (either bound may be the larger), then rounded to the nearest
  // whole number inside it when wholeNumbers is set. Not-a-number is refused.
  void SetValue(float v);
  void SetValueWithoutNotify(float v);

  EventList onValueChanged;
  Ref<GameObject> fillRect;
  Ref<GameObject> handleRect;

  // The parts are only known once the scene's references are resolved.
  void Awake() override { ShowValue(); }

 private:
  bool Place(float v);
  void ShowValue();
  float Snap(float v) const;
  bool IsUsableBound(float v, const char* which) const;
  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
};

}  // namespace eng
