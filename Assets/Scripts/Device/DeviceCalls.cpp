#include "Assets/Scripts/Device/DeviceCalls.h"

#include "Assets/Scripts/Lights/CameraShake.h"
#include "Assets/Scripts/Media/SoundManager.h"

namespace device {

void PlaySound(const std::string& path) {
  if (SoundManager* sounds = SoundManager::instance.get()) sounds->PlaySound(path, 1);
}

void StopSoundChannel() {
  if (SoundManager* sounds = SoundManager::instance.get())
    if (eng::AudioSource* channel = sounds->audioSource.get()) channel->Stop();
}

void Shake(float amount, float duration) {
  if (CameraShake* shake = CameraShake::instance.get()) shake->Toshake(amount, duration);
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

}  // namespace device
