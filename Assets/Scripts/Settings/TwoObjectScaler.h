#pragma once
// Two sliders that resize two scene objects; the slider positions are kept in the
// preferences, so the sizes come back at the next start.
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/GameObject.h"
#include "Engine/UI/Controls.h"

class TwoObjectScaler : public eng::BehaviourOf<TwoObjectScaler> {
 public:
  eng::Ref<eng::GameObject> objectA;
  eng::Ref<eng::Slider> sliderA;
  float minScaleA = 0.5f;
  float defaultScaleA = 1.0f;
  float maxScaleA = 2.0f;
  eng::Ref<eng::GameObject> objectB;
  eng::Ref<eng::Slider> sliderB;
  float minScaleB = 0.5f;
  float defaultScaleB = 1.0f;
  float maxScaleB = 2.0f;
  static constexpr const char* SaveKeyA = "ScaleSliderA";
  static constexpr const char* SaveKeyB = "ScaleSliderB";

  void Start() override;
  void OnSliderAChanged(float v);
  void OnSliderBChanged(float v);
  static float SliderToScale(float v, float lo, float mid, float hi);
  void ResetToDefault();
};
