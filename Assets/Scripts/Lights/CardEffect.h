#pragma once
// Holds the sprite renderer of the card-touch effect; the card fills it in.
#include "Engine/Core/Behaviour.h"
#include "Engine/Render/Renderer.h"

class CardEffect : public eng::BehaviourOf<CardEffect> {
 public:
  eng::Ref<eng::SpriteRenderer> spriteRenderer;
};
