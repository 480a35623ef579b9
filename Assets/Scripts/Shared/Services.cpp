#include "Assets/Scripts/Shared/Services.h"

#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Lights/CameraShake.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Media/SoundManager.h"
#include "Assets/Scripts/Media/VideoManager.h"

namespace services {

void PlaySound(const std::string& path) {
  if (SoundManager* sounds = SoundManager::instance.get()) sounds->PlaySound(path, 1);
}

float LastSoundLength() {
  const SoundManager* sounds = SoundManager::instance.get();
  return sounds ? sounds->curLength : 0.f;
}

void StopSoundChannel() {
  if (SoundManager* sounds = SoundManager::instance.get())
    if (eng::AudioSource* channel = sounds->audioSource.get()) channel->Stop();
}

void Shake(float amount, float duration) {
  if (CameraShake* shake = CameraShake::instance.get()) shake->Toshake(amount, duration);
}

std::string FormKey() {
  const VessaRiseEye* device = VessaRiseEye::instance.get();
  return device ? device->Trans : std::string();
}

bool VideoMode() {
  const VessaRiseEye* device = VessaRiseEye::instance.get();
  return device && device->VideoMode();
}

void PlayVideo(const std::string& name) {
  if (VideoManager* video = VideoManager::instance.get()) video->PreloadVideo(name, true);
}

void Lens(void (LightEyeAnimator::*look)()) {
  if (LightEyeAnimator* lens = LightEyeAnimator::instance.get()) (lens->*look)();
}

void SetTrigger(const eng::Ref<eng::Animator>& animator, const std::string& name) {
  if (eng::Animator* a = animator.get()) a->SetTrigger(name);
}

void SetShown(const eng::Ref<eng::GameObject>& object, bool shown) {
  if (eng::GameObject* o = object.get()) o->SetActive(shown);
}

bool IsShown(const eng::Ref<eng::GameObject>& object) {
  const eng::GameObject* o = object.get();
  return o && o->activeInHierarchy();
}

}  // namespace services
