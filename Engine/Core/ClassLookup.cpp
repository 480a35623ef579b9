#include "Engine/Core/ClassLookup.h"

#include "Engine/Core/Component.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

namespace {
// Depth first in child order; the first hidden match is kept in case nothing shown has one.
Component* FirstOfClass(const GameObject& object, std::string_view className, Component*& hidden) {
  if (!object.IsAlive()) return nullptr;
  if (Component* c = FindComponentByClass(object, className)) {
    if (object.activeInHierarchy()) return c;
    if (!hidden) hidden = c;
  }
  for (const auto& child : object.children())
    if (Component* c = FirstOfClass(*child, className, hidden)) return c;
  return nullptr;
}
}  // namespace

Component* FindManager(const Scene& scene, std::string_view className) {
  const TypeInfo* type = TypeRegistry::Get().Find(className);
  if (type && type->instance)
    if (Component* c = type->instance()) return c;
  Component* hidden = nullptr;
  for (const auto& root : scene.roots())
    if (Component* c = FirstOfClass(*root, className, hidden)) return c;
  return hidden;
}

}  // namespace eng
