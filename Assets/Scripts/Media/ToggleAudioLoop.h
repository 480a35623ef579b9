#pragma once
// The loop toggle of the music panel: whether the music channel loops, kept in the
// preferences so that it survives restarts.
#include <string>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/UI/Controls.h"

class ToggleAudioLoop : public eng::BehaviourOf<ToggleAudioLoop> {
 public:
  eng::Ref<eng::Toggle> loopToggle;
  eng::Ref<eng::AudioSource> audioSource;
  std::string loopToggleKey = "LoopToggleState";

  void Start() override;
  void OnDestroy() override;
  void OnToggleChanged(bool isOn);

 private:
  void RestoreState(eng::Toggle& toggle);
  int listenerId_ = 0;
};
