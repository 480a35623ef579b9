#pragma once
// Sits on every partner figure the card wall spawns and plays that hero's skill; the
// figure's object name is the hero's roster key.
#include "Engine/Core/Behaviour.h"

class Partner : public eng::BehaviourOf<Partner> {
 public:
  bool haveVideo = false;

  void PlaySkill();
};
