#pragma once
// Puts every renderer on its object (by default also on all descendants, hidden ones too)
// onto one 2D sorting layer and order, and by default moves their materials into the
// transparent queue range, so that renderers of any kind sort among the 2D sprites by
// sorting order rather than by distance.
#include <string>
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/Render/Renderer.h"

// Marks a text field as a sorting layer name, so that a scene editor can offer the defined
// layers as a pick list. Nothing reads it while the app runs.
struct SortingLayerPopupAttribute {};

class Layer3DRenderer : public eng::BehaviourOf<Layer3DRenderer> {
 public:
  static constexpr int kLowestQueue = 2501;
  static constexpr int kHighestQueue = 5000;

  using sortingLayerNameAttribute = SortingLayerPopupAttribute;
  std::string sortingLayerName = "Default";
  int sortingOrder = 0;
  bool overrideRenderQueue = true;
  int transparentQueueBase = 3000;
  bool includeChildren = true;
  bool includeInactive = true;
  bool logWarning = true;

  void Awake() override;
  void OnEnable() override;

  void Apply();
  // The queue Apply gives the materials: base plus order, within 2501 … 5000.
  static int QueueFor(int transparentQueueBase, int sortingOrder);
  // Only when a shared material's queue differs does the renderer get its own copies.
  static void SetRenderQueue(eng::Renderer& r, int queue);

 private:
  void CollectRenderers();
  std::string ResolveSortingLayerName() const;

  std::vector<eng::Renderer*> _renderers;  // refilled by each Apply, never read across them
};
