#include "Engine/Input/Collider2D.h"

#include <vector>

#include "Engine/Core/Scene.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

namespace {
bool HasEnabledCollider(const GameObject& object) {
  for (const auto& c : object.components())
    if (auto* collider = dynamic_cast<BoxCollider2D*>(c.get());
        collider && collider->IsAlive() && collider->enabled())
      return true;
  return false;
}

RaycasterState StateOf(const std::vector<Physics2DRaycaster*>& raycasters) {
  if (raycasters.empty()) return RaycasterState::Absent;
  for (const Physics2DRaycaster* r : raycasters)
    if (r->isActiveAndEnabled()) return RaycasterState::On;
  return RaycasterState::Off;
}

// Handlers may add, remove or destroy components while they run: the list is taken first
// and each entry is checked again just before its call.
template <class Deliver>
void ForEachActiveHandler(GameObject& object, Deliver deliver) {
  std::vector<Ref<Component>> handlers;
  for (const auto& c : object.components()) handlers.emplace_back(c.get());
  for (const Ref<Component>& ref : handlers) {
    Component* c = ref.get();
    if (c && c->isActiveAndEnabled()) deliver(*c);
  }
}
}  // namespace

GameObject* ColliderObjectFor(GameObject* target) {
  for (GameObject* o = target; o; o = o->parent())
    if (HasEnabledCollider(*o)) return o;
  return nullptr;
}

RaycasterState ColliderRaycasterState(const Scene& scene) {
  std::vector<Physics2DRaycaster*> raycasters;
  if (Camera* camera = Camera::MainOf(scene))
    if (auto* own = camera->GetComponent<Physics2DRaycaster>()) raycasters.push_back(own);
  if (raycasters.empty())
    for (const auto& root : scene.roots()) root->GetComponentsInChildren(raycasters, true);
  return StateOf(raycasters);
}

void SendPressBegin(GameObject& object) {
  ForEachActiveHandler(object, [](Component& c) {
    if (auto* handler = dynamic_cast<PointerHandler*>(&c)) handler->OnPointerDown();
    if (auto* events = dynamic_cast<PressEvents*>(&c)) events->onPressBegin.Invoke(*events);
  });
}

void SendPressEnd(GameObject& object) {
  ForEachActiveHandler(object, [](Component& c) {
    if (auto* handler = dynamic_cast<PointerHandler*>(&c)) handler->OnPointerUp();
    if (auto* events = dynamic_cast<PressEvents*>(&c)) events->onPressEnd.Invoke(*events);
  });
}

void RegisterInputTypes() {
  TypeRegistrar<BoxCollider2D>("BoxCollider2D", [](TypeBuilder<BoxCollider2D>& type) {
    EnabledField(type).Field("size", &BoxCollider2D::size).Field("offset", &BoxCollider2D::offset);
  });
  TypeRegistrar<Physics2DRaycaster>(
      "Physics2DRaycaster", [](TypeBuilder<Physics2DRaycaster>& type) { EnabledField(type); });
  TypeRegistrar<PressEvents>("PressEvents", [](TypeBuilder<PressEvents>& type) {
    EnabledField(type)
        .Field("onPressBegin", &PressEvents::onPressBegin)
        .Field("onPressEnd", &PressEvents::onPressEnd);
  });
}

}  // namespace eng
