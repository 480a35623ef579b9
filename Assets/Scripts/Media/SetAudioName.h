#pragma once
// A music choice button of the music panel: labelled with its clip's name, and a click
// hands that clip to the panel.
#include "Engine/Core/Behaviour.h"
#include "Engine/Resources/Resources.h"
#include "Engine/UI/Graphics.h"

class SetAudioName : public eng::BehaviourOf<SetAudioName> {
 public:
  eng::AudioClipPtr audioClip;
  eng::Ref<eng::Text> text;

  void Start() override;
  void ToChangeBgm();
};
