#include "Assets/Scripts/Lights/Layer3DRenderer.h"

#include <algorithm>
#include <cstdint>

#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"

namespace {
constexpr const char* kFallbackLayer = "Default";

std::string MissingLayerWarning(const std::string& name) {
  return "[Layer3DRenderer] 找不到排序图层 \"" + name + "\"，已回退到 \"" + kFallbackLayer +
         "\"。\n请检查 Project Settings > Tags and Layers > Sorting Layers。";
}
}  // namespace

void Layer3DRenderer::Awake() { Apply(); }

void Layer3DRenderer::OnEnable() { Apply(); }

void Layer3DRenderer::Apply() {
  const std::string name = ResolveSortingLayerName();
  const int queue = QueueFor(transparentQueueBase, sortingOrder);
  CollectRenderers();
  for (eng::Renderer* r : _renderers) {
    if (!r->IsAlive()) continue;
    if (r->sortingLayerName() != name) r->SetSortingLayerName(name);
    if (r->sortingOrder() != sortingOrder) r->SetSortingOrder(sortingOrder);
    if (overrideRenderQueue) SetRenderQueue(*r, queue);
  }
}

int Layer3DRenderer::QueueFor(int transparentQueueBase, int sortingOrder) {
  // Summed wide: scene values near the ends of the int range must still clamp, not wrap.
  const int64_t queue = int64_t{transparentQueueBase} + sortingOrder;
  return static_cast<int>(std::clamp<int64_t>(queue, kLowestQueue, kHighestQueue));
}

void Layer3DRenderer::SetRenderQueue(eng::Renderer& r, int queue) {
  const auto& shared = r.sharedMaterials();
  const bool mustChange = std::any_of(shared.begin(), shared.end(), [queue](const eng::MaterialPtr& m) {
    return m && m->renderQueue() != queue;
  });
  if (!mustChange) return;
  for (const eng::MaterialPtr& own : r.materials())
    if (own) own->SetRenderQueue(queue);
}

void Layer3DRenderer::CollectRenderers() {
  _renderers.clear();
  if (includeChildren) {
    gameObject()->GetComponentsInChildren(_renderers, includeInactive);
    return;
  }
  for (const auto& component : gameObject()->components())
    if (auto* r = dynamic_cast<eng::Renderer*>(component.get()); r && r->IsAlive()) _renderers.push_back(r);
}

std::string Layer3DRenderer::ResolveSortingLayerName() const {
  const eng::Scene* s = scene();
  if (s && s->HasSortingLayer(sortingLayerName)) return sortingLayerName;
  if (logWarning) eng::Log::Warning(MissingLayerWarning(sortingLayerName), this);
  return kFallbackLayer;
}

RISEEYE_REGISTER(Layer3DRenderer) {
  type.Field("sortingLayerName", &Layer3DRenderer::sortingLayerName)
      .Field("sortingOrder", &Layer3DRenderer::sortingOrder)
      .Field("overrideRenderQueue", &Layer3DRenderer::overrideRenderQueue)
      .Field("transparentQueueBase", &Layer3DRenderer::transparentQueueBase)
      .Field("includeChildren", &Layer3DRenderer::includeChildren)
      .Field("includeInactive", &Layer3DRenderer::includeInactive)
      .Field("logWarning", &Layer3DRenderer::logWarning)
      .Operation("Apply", &Layer3DRenderer::Apply);
}
