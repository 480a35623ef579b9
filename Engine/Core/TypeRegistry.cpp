/*
 * Finds component types, fields and operations by linear search, and calls operations by name.
 * CallOperation goes from the component's type to the operation of matching arity and tests each
 * argument before it calls. ValueLoadContext resolves names in JSON arguments against the current
 * scene and collects fixups for Finish to run.
 */
#include "Engine/Core/TypeRegistry.h"

#include "Engine/Core/Scene.h"

namespace eng {

// The pointer leads into the vector, so it holds only until another field is added.
const FieldInfo* TypeInfo::FindField(std::string_view field) const {
  for (const auto& f : fields)
    if (f.name == field) return &f;
  return nullptr;
}

const OperationInfo* TypeInfo::FindOperation(std::string_view operation, int arity) const {
  for (const auto& op : operations)
    if (op.name == operation && (arity < 0 || static_cast<int>(op.params.size()) == arity))
      return &op;
  return nullptr;
}

TypeRegistry& TypeRegistry::Get() {
  // Built on first use, so registrars that run during static initialisation find it ready whatever
  // their order.
  static TypeRegistry registry;
  return registry;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) const {
  for (const auto& t : types_)
    if (t->name == name) return t.get();
  return nullptr;
}

const TypeInfo* TypeRegistry::Find(std::type_index type) const {
  for (const auto& t : types_)
    if (t->type == type) return t.get();
  return nullptr;
}

// Each entry has its own allocation, so the returned reference stays valid as types_ grows. Names
// are not checked for duplicates; Find returns the first one added.
TypeInfo& TypeRegistry::Add(std::string name, std::type_index type) {
  auto info = std::make_unique<TypeInfo>();
  info->name = std::move(name);
  info->type = type;
  types_.push_back(std::move(info));
  return *types_.back();
}

Component* FindComponentByClass(const GameObject& object, std::string_view className) {
  // By the registered name only: an unregistered component's fallback name "Component" must
  // not match, since callers go on to its type's fields and operations.
  for (const auto& c : object.components()) {
    if (!c->IsAlive()) continue;
    const TypeInfo* type = c->typeInfo();
    if (type && type->name == className) return c.get();
  }
  return nullptr;
}

bool CallOperation(Component& target, std::string_view operation, std::span<const Value> args) {
  const TypeInfo* type = target.typeInfo();
  if (!type) return false;
  const OperationInfo* op = type->FindOperation(operation, static_cast<int>(args.size()));
  if (!op) return false;
  // The arity matched, so params[i] is in range. Every argument is tested before the call, because
  // the conversion in ArgFrom relies on the right kind being held.
  for (size_t i = 0; i < args.size(); ++i)
    if (!ValueFits(args[i], op->params[i])) return false;
  op->call(target, args);
  return true;
}

ValueLoadContext::~ValueLoadContext() = default;

void ValueLoadContext::Error(const std::string& message) {
  // Only the first error is kept, as later ones may merely follow from it.
  if (error_.empty()) error_ = message;
}

GameObject* ValueLoadContext::ResolveObject(std::string_view path) {
  Scene* scene = Scene::Current();
  GameObject* object = scene ? scene->FindPath(path) : nullptr;
  if (!object) Error("no object " + std::string(path) + " in the scene");
  return object;
}

GameObject* ValueLoadContext::ResolveTemplate(std::string_view name) {
  if (Scene* scene = Scene::Current())
    for (const auto& t : scene->templates())
      if (t->IsAlive() && t->name() == name) return t.get();
  Error("no template " + std::string(name) + " is loaded");
  return nullptr;
}

std::string ValueLoadContext::TypeNameOf(const std::type_info& type) const {
  const TypeInfo* info = TypeRegistry::Get().Find(std::type_index(type));
  return info ? info->name : "component";
}

bool ValueLoadContext::Finish() {
  // A fixup may defer again; run until none is left.
  for (size_t i = 0; i < deferred_.size() && error_.empty(); ++i) {
    // Moved out before it runs: a fixup that defers another may reallocate the vector and would
    // otherwise be moved while executing.
    auto fixup = std::move(deferred_[i]);
    fixup(*this);
  }
  deferred_.clear();
  return error_.empty();
}

}  // namespace eng
