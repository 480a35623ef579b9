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

  // Seconds of each alpha fade of the cross-fade.
  static constexpr double kFadeSeconds = 0.25;

 private:
  // The device's current figure when it is another figure than this one, else null.
  Character* PreviousFigure() const;
  // Makes this figure the device's current one, removing the figure current until now.
  void TakeOver();
  void SetSpriteEnabled(bool enabled);
  void SetMask(eng::MaskInteraction mask);
  static void SetMaskOf(Character* figure, eng::MaskInteraction mask);
  static void FadeOut(Character& figure);
};
