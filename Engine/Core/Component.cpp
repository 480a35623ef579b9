#include "Engine/Core/Component.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/Transform.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

Transform& Component::transform() const { return owner_->transform(); }
Scene* Component::scene() const { return owner_ ? owner_->scene() : nullptr; }
const std::string& Component::name() const {
  static const std::string none;
  return owner_ ? owner_->name() : none;
}

bool Component::isActiveAndEnabled() const {
  return IsAlive() && enabled_ && owner_ && owner_->activeInHierarchy();
}

void Component::SetEnabled(bool enabled) {
  if (!CanBeDisabled() || enabled_ == enabled) return;
  enabled_ = enabled;
  if (Trace::Enabled() && owner_ && !owner_->isTemplate())
    Trace::Emit("enabled", {{"object", owner_->Path()}, {"component", std::string(TypeName())},
                            {"value", enabled}});
  if (Scene* s = scene()) s->OnComponentEnabledChanged(*this);
}

const TypeInfo* Component::typeInfo() const {
  if (!typeInfo_) typeInfo_ = TypeRegistry::Get().Find(typeid(*this));
  return typeInfo_;
}

std::string_view Component::TypeName() const {
  const TypeInfo* t = typeInfo();
  return t ? std::string_view(t->name) : std::string_view("Component");
}

}  // namespace eng
