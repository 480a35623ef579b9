#include "Assets/Scripts/Settings/TwoObjectScaler.h"

#include <algorithm>

#include "Assets/Scripts/Settings/WidgetListener.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Transform.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Storage/KeyValueStore.h"

namespace {
constexpr float kMiddle = 0.5f;

float StoredPosition(const char* key) {
  const eng::KeyValueStore* prefs = eng::Prefs();
  return prefs ? prefs->GetFloat(key, kMiddle) : kMiddle;
}

// The slider's place after restoring, or the stored place when the scene lost the slider.
float RestorePosition(eng::Slider* slider, const char* key) {
  const float stored = StoredPosition(key);
  if (!slider) return stored;
  slider->SetValue(stored);
  return slider->value();
}

void ApplyScale(const eng::Ref<eng::GameObject>& object, float scale) {
  if (eng::GameObject* target = object.get()) {
    target->transform().SetLocalScale({scale, scale, scale});
  }
}

void StorePosition(const char* key, float v) {
  if (eng::KeyValueStore* prefs = eng::Prefs()) prefs->SetFloat(key, v);
}
}  // namespace

void TwoObjectScaler::Start() {
  const float a = RestorePosition(sliderA.get(), SaveKeyA);
  const float b = RestorePosition(sliderB.get(), SaveKeyB);
  if (eng::Slider* slider = sliderA.get()) {
    ListenWith(slider->onValueChanged, *this, &TwoObjectScaler::OnSliderAChanged);
  }
  if (eng::Slider* slider = sliderB.get()) {
    ListenWith(slider->onValueChanged, *this, &TwoObjectScaler::OnSliderBChanged);
  }
  OnSliderAChanged(a);
  OnSliderBChanged(b);
}

float TwoObjectScaler::SliderToScale(float v, float lo, float mid, float hi) {
  if (v < kMiddle) return lo + (mid - lo) * std::clamp(2 * v, 0.0f, 1.0f);
  return mid + (hi - mid) * std::clamp(2 * (v - kMiddle), 0.0f, 1.0f);
}

void TwoObjectScaler::OnSliderAChanged(float v) {
  ApplyScale(objectA, SliderToScale(v, minScaleA, defaultScaleA, maxScaleA));
  StorePosition(SaveKeyA, v);
}

void TwoObjectScaler::OnSliderBChanged(float v) {
  ApplyScale(objectB, SliderToScale(v, minScaleB, defaultScaleB, maxScaleB));
  StorePosition(SaveKeyB, v);
}

void TwoObjectScaler::ResetToDefault() {
  // A slider already in the middle does not move, so its listener is not called.
  if (eng::Slider* slider = sliderA.get()) slider->SetValue(kMiddle);
  if (eng::Slider* slider = sliderB.get()) slider->SetValue(kMiddle);
}

RISEEYE_REGISTER(TwoObjectScaler) {
  type.Field("objectA", &TwoObjectScaler::objectA)
      .Field("sliderA", &TwoObjectScaler::sliderA)
      .Field("minScaleA", &TwoObjectScaler::minScaleA)
      .Field("defaultScaleA", &TwoObjectScaler::defaultScaleA)
      .Field("maxScaleA", &TwoObjectScaler::maxScaleA)
      .Field("objectB", &TwoObjectScaler::objectB)
      .Field("sliderB", &TwoObjectScaler::sliderB)
      .Field("minScaleB", &TwoObjectScaler::minScaleB)
      .Field("defaultScaleB", &TwoObjectScaler::defaultScaleB)
      .Field("maxScaleB", &TwoObjectScaler::maxScaleB)
      .Operation("OnSliderAChanged", &TwoObjectScaler::OnSliderAChanged)
      .Operation("OnSliderBChanged", &TwoObjectScaler::OnSliderBChanged)
      .Operation("ResetToDefault", &TwoObjectScaler::ResetToDefault);
}
