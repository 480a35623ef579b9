#pragma once
// A hero card on the wall: touch feedback, the hero's name and word, and the selection in
// the selecting form. Its roster key is the name of its scene object.
#include <string>

#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Engine/Anim/Animator.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Input/Pointer.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Resources/AssetCodec.h"

class Card : public eng::BehaviourOf<Card> {
 public:
  eng::Ref<eng::GameObject> cardEffectPre;
  eng::Ref<eng::SpriteRenderer> spriteRenderer;
  eng::Ref<eng::Animator> animator;
  eng::Ref<eng::GameObject> chars;
  CharColor lightColor = CharColor::red;
  CharColor eyeColor = CharColor::blue;
  std::string words;
  eng::AudioClipPtr wordsClip;
  eng::SpritePtr charSprite;
  bool noTrans = false;
  bool noTransInSolo = false;
  bool haveVideo = false;

  void Awake() override;
  void TouchCard();
  eng::Routine PlayName();

  // The name of the card's scene object: it names the card's resources and stands for the
  // card in the combination table.
  std::string RosterKey() const;

 private:
  void SpawnTouchEffect(int sortingOrder);
  void SayWord();
};
