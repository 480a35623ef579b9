#pragma once
// A hero figure: a cloned template whose clips call these operations as timed events to
// cross-fade in, become the device's current figure and release the input lock.
#include "Engine/Anim/Animator.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Render/Renderer.h"

class Character : public eng::BehaviourOf<Character> {
 public:
  eng::Ref<eng::SpriteRenderer> spriteRenderer;
  eng::Ref<eng::Animator> animator;
  eng::Ref<eng::GameObject> kaeloArmor;
  eng::Ref<eng::GameObject> shining;
  eng::Ref<eng::Animator> kaeloCape;

  void SetHenshinTrue();
  void SetHenshinFalse();
  void ChangeChar();
  void ChangeCharFast();
  void SetNewChar();
  void SetSpriteTure();
  void SetSpriteFalse();
  void SetCurCharMaskOut();
  void SetCurCharMaskIn();
  void SetNewCharMaskIn();
  void SetNewCharNoMask();
  void ShiningCurChar();
  void checkCape();
  void ShowCape();
  void ChangeCape();
  void PlayPeliosSound();
  void ToShake();
  void ToShake2s();
  void ToShake4s();
  void FallDown();
};
