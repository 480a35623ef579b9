#include "Engine/UI/Controls.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/UI/RectTransform.h"

namespace eng {

// --- toggle

bool Toggle::Place(bool on) {
  if (on == isOn_) return false;
  isOn_ = on;
  ShowGraphic();
  return true;
}

void Toggle::SetIsOn(bool on) {
  if (Place(on)) onValueChanged.Invoke(*this, isOn_);
}

void Toggle::SetIsOnWithoutNotify(bool on) { Place(on); }

void Toggle::ShowGraphic() {
  if (GameObject* g = graphic.get()) g->SetActive(isOn_);
}

// --- slider

float Slider::Snap(float v) const {
  const float lo = std::min(min_, max_), hi = std::max(min_, max_);
  v = std::clamp(v, lo, hi);
  if (!whole_) return v;
  float r = std::round(v);
  // Rounding can step past a bound that is not itself whole.
  if (r > hi) r -= 1;
  if (r < lo) r += 1;
  // A range with no whole number in it keeps the clamped value.
  return r >= lo && r <= hi ? r : v;
}

bool Slider::Place(float v) {
  if (std::isnan(v)) {
    Log::Warning(
        "Slider value is not a number; the slider stays at " + std::to_string(value_) + ".", this);
    return false;
  }
  const float placed = Snap(v);
  if (placed == value_) return false;
  value_ = placed;
  ShowValue();
  return true;
}

float Slider::normalizedValue() const {
  const float width = max_ - min_;
  return width == 0 ? 0 : Clamp01((value_ - min_) / width);
}

void Slider::ShowValue() {
  const float n = normalizedValue();
  const GameObject* fill = fillRect.get();
  if (RectTransform* r = fill ? fill->GetComponent<RectTransform>() : nullptr) r->anchorMax.x = n;
  const GameObject* handle = handleRect.get();
  if (RectTransform* r = handle ? handle->GetComponent<RectTransform>() : nullptr)
    r->anchorMin.x = r->anchorMax.x = n;
}

void Slider::SetValue(float v) {
  if (Place(v)) onValueChanged.Invoke(*this, static_cast<double>(value_));
}

void Slider::SetValueWithoutNotify(float v) { Place(v); }

bool Slider::IsUsableBound(float v, const char* which) const {
  if (std::isfinite(v)) return true;
  Log::Warning(std::string("Slider ") + which + " must be a finite number; it stays as it was.",
               this);
  return false;
}

void Slider::SetMinValue(float v) {
  if (!IsUsableBound(v, "minValue")) return;
  min_ = v;
  SetValue(value_);
  ShowValue();
}

void Slider::SetMaxValue(float v) {
  if (!IsUsableBound(v, "maxValue")) return;
  max_ = v;
  SetValue(value_);
  ShowValue();
}

void Slider::SetWholeNumbers(bool whole) {
  whole_ = whole;
  SetValue(value_);
}

}  // namespace eng
