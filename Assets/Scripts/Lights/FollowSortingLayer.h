#pragma once
// Keeps its object's renderer on the sorting layer of another renderer, at its own order: a
// backdrop that has to stay just under what it backs, whichever layer that is moved to.
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Ref.h"
#include "Engine/Render/Renderer.h"

class FollowSortingLayer : public eng::BehaviourOf<FollowSortingLayer> {
 public:
  eng::Ref<eng::Renderer> leader;

  void Update() override;
};
