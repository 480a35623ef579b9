#pragma once
// The armor child of a hero figure: fires its trigger each time it is switched on.
#include <string>

#include "Engine/Anim/Animator.h"
#include "Engine/Core/Behaviour.h"

class KaeloArmor : public eng::BehaviourOf<KaeloArmor> {
 public:
  eng::Ref<eng::Animator> animator;
  std::string trigger;

  void OnEnable() override;
  void PlayKaeloArmor();
  void SetHenshinTrue();
  void SetHenshinFalse();
};
