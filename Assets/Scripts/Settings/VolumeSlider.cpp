#include "Assets/Scripts/Settings/VolumeSlider.h"

#include "Assets/Scripts/Settings/WidgetListener.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Storage/KeyValueStore.h"

void VolumeSlider::Start() { InitializeUI(); }

void VolumeSlider::InitializeUI() {
  eng::Slider* slider = volumeSlider.get();
  const float volume = LoadVolume();
  if (slider) {
    slider->SetMinValue(0);
    slider->SetMaxValue(1);
    slider->SetWholeNumbers(false);
    slider->SetValue(volume);
  }
  // The stored volume reaches the channel even when the scene lost the slider.
  SetVolume(volume);
  if (!slider) return;
  // Added after the first placement, so that the stored value reaches the channel only
  // through the call above.
  ListenWith(slider->onValueChanged, *this, &VolumeSlider::SetVolume);
}

float VolumeSlider::LoadVolume() const {
  const eng::KeyValueStore* prefs = eng::Prefs();
  return prefs ? prefs->GetFloat(saveKey, defaultVolume) : defaultVolume;
}

void VolumeSlider::SetVolume(float value) {
  if (eng::AudioSource* channel = audioSource.get()) channel->SetVolume(value);
  if (eng::KeyValueStore* prefs = eng::Prefs()) prefs->SetFloat(saveKey, value);
}

void VolumeSlider::ResetToDefault() { SetVolume(defaultVolume); }

RISEEYE_REGISTER(VolumeSlider) {
  type.Field("audioSource", &VolumeSlider::audioSource)
      .Field("volumeSlider", &VolumeSlider::volumeSlider)
      .Field("saveKey", &VolumeSlider::saveKey)
      .Field("defaultVolume", &VolumeSlider::defaultVolume)
      .Operation("SetVolume", &VolumeSlider::SetVolume)
      .Operation("ResetToDefault", &VolumeSlider::ResetToDefault);
}
