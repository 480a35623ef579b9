#pragma once
// The card wall's calls into the other subsystems, each through its class's instance and
// each doing nothing while that service is absent, so every caller gets the same guard.
#include <string>

#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Media/SoundManager.h"
#include "Assets/Scripts/Media/VideoManager.h"

namespace wall_services {

// Plays a sound by resource path at volume 1.
inline void PlaySound(const std::string& path) {
  if (SoundManager* sound = SoundManager::instance.get()) sound->PlaySound(path, 1);
}

// The length of the clip the last PlaySound started; 0 without the sound service.
inline float LastSoundLength() {
  const SoundManager* sound = SoundManager::instance.get();
  return sound ? sound->curLength : 0.f;
}

// The device's form key; the empty key without the device.
inline std::string FormKey() {
  const VessaRiseEye* device = VessaRiseEye::instance.get();
  return device ? device->Trans : std::string();
}

inline bool VideoMode() {
  const VessaRiseEye* device = VessaRiseEye::instance.get();
  return device && device->VideoMode();
}

// Plays "Video/" + name once it is prepared.
inline void PlayVideo(const std::string& name) {
  if (VideoManager* video = VideoManager::instance.get()) video->PreloadVideo(name, true);
}

// Runs `preset` on the lens, when there is one.
template <class Preset>
void Lens(Preset preset) {
  if (LightEyeAnimator* lens = LightEyeAnimator::instance.get()) (lens->*preset)();
}

}  // namespace wall_services
