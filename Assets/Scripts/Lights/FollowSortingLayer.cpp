#include "Assets/Scripts/Lights/FollowSortingLayer.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/TypeRegistry.h"

// Each frame rather than once: the leader's layer is changed by other behaviours at any
// time, and the frame's drawing comes after every update.
void FollowSortingLayer::Update() {
  const eng::Renderer* from = leader.get();
  eng::Renderer* own = gameObject()->GetComponent<eng::Renderer>();
  if (!from || !own || own->sortingLayerName() == from->sortingLayerName()) return;
  own->SetSortingLayerName(from->sortingLayerName());
}

RISEEYE_REGISTER(FollowSortingLayer) { type.Field("leader", &FollowSortingLayer::leader); }
