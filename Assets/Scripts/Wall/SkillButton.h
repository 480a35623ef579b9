#pragma once
// One skill of the skill panel: a click plays the skill's video (for a random button one
// of its two videos); hiding the button removes it, so the list is built afresh each time.
#include <string>

#include "Engine/Core/Behaviour.h"

class SkillButton : public eng::BehaviourOf<SkillButton> {
 public:
  // The video name of the last click, from the button's object name. Written only by
  // ClickSkill; public so that scripts and tests can read it.
  std::string Skillname;
  bool isRandomSkill = false;

  void OnDisable() override;
  void ClickSkill();
};
