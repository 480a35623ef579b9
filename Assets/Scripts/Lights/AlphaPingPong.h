#pragma once
// Pulses the opacity of the sprite and/or UI image on its object between 0 and 1 as a
// triangle wave; one full cycle takes 2 / speed seconds.
#include "Engine/Core/Behaviour.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Graphics.h"

class AlphaPingPong : public eng::BehaviourOf<AlphaPingPong> {
 public:
  float speed = 1;
  bool useUnscaledTime = true;

  void OnEnable() override;
  void Update() override;

  // The opacity at `time` seconds: 0 at x = speed × time = 0, 1 at x = 1, 0 again at x = 2.
  static float AlphaAt(float speed, double time);

 private:
  void UpdateAlpha(double time);

  eng::Ref<eng::SpriteRenderer> spriteRenderer;
  eng::Ref<eng::Image> image;
};
