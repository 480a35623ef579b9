#pragma once
// The sound service: plays short sounds by resource path on the effects channel from a clip
// cache kept for the whole run, and owns the music channel.
#include <map>
#include <string>
#include <vector>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Resources/Resources.h"

class SoundManager : public eng::BehaviourOf<SoundManager> {
 public:
  static inline eng::Ref<SoundManager> instance;

  eng::Ref<eng::AudioSource> audioSource;     // the effects channel
  eng::Ref<eng::AudioSource> audioSourceBgm;  // the music channel
  float curLength = 0;
  std::map<std::string, eng::AudioClipPtr> dictAudio;
  // The sounds the first presses play (resource paths), had ready from the start where the
  // sound device decodes ahead, so that not even the first press waits for its sound.
  std::vector<std::string> ready;

  void Awake() override;

  void PlaySound(const std::string& path, float volume);
  void PlaySound(const eng::AudioClipPtr& audioClip, float volume);
  float GetAudioLength(const std::string& path);
  void StopSound();
  void ChangeVolume(float volume);
  void PlayBGM(const std::string& name, float volume);
  void StopBGM();
  void PauseAudio();
  void UnPause();

 private:
  eng::AudioClipPtr GetAudio(const std::string& path);
  eng::AudioClipPtr LoadAudio(const std::string& path);
  // A one-shot on the effects channel; nothing without a clip or a channel.
  void PlayOneShot(const eng::AudioClipPtr& clip, float volume);
  eng::Routine LoadAndPlayBGM(std::string name, float volume);
};
