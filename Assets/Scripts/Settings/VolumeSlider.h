#pragma once
// The volume slider: sets one audio channel's volume and keeps it in the preferences.
#include <string>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/UI/Controls.h"

class VolumeSlider : public eng::BehaviourOf<VolumeSlider> {
 public:
  eng::Ref<eng::AudioSource> audioSource;
  eng::Ref<eng::Slider> volumeSlider;
  std::string saveKey = "GameVolume";
  float defaultVolume = 0.7f;

  void Start() override;
  void SetVolume(float value);
  void ResetToDefault();

 private:
  void InitializeUI();
  float LoadVolume() const;
};
