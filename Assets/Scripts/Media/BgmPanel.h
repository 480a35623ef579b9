#pragma once
// The background-music panel of the settings area: plays, pauses, resumes, changes and seeks
// the music channel directly, and shows on its play/pause button what a press will do.
#include <string>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/UI/Graphics.h"

class BgmPanel : public eng::BehaviourOf<BgmPanel> {
 public:
  eng::Ref<eng::GameObject> PlayButton;
  bool isPlayBgm = false;
  bool isPausing = false;
  bool haveChanged = false;
  eng::Ref<eng::Image> playImage;
  static inline eng::Ref<BgmPanel> instance;
  eng::Ref<eng::AudioSource> bgmSource;
  std::string lastAudioName;

  // The icon while the music plays (a press pauses), and after a pause (a press plays).
  static constexpr const char* kPauseIcon = "Image/UI/Pause";
  static constexpr const char* kPlayIcon = "Image/UI/Play";

  void Awake() override;
  void Start() override;

  void ChangeBgm(const eng::AudioClipPtr& audioClip);
  void PlayOrPause();
  void KeepPlayOrPause();
  void PlayPanelBgm();
  void PausePanelBgm();
  void UnPausePanelBgm();
  void SetBgmTime(float time);

 private:
  std::string ClipName() const;
  void SetIcon(const char* path);
};
