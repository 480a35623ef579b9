#include "Engine/Scene/TypeRegistry.h"

namespace eng {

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
  static TypeRegistry registry;
  static bool engineTypesAdded = false;
  if (!engineTypesAdded) {
    engineTypesAdded = true;
    RegisterEngineTypes();
  }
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

TypeInfo& TypeRegistry::Add(std::string name, std::type_index type) {
  auto info = std::make_unique<TypeInfo>();
  info->name = std::move(name);
  info->type = type;
  types_.push_back(std::move(info));
  return *types_.back();
}

Component* FindComponentByClass(const GameObject& object, std::string_view className) {
  for (const auto& c : object.components())
    if (c->IsAlive() && c->TypeName() == className) return c.get();
  return nullptr;
}

bool CallOperation(Component& target, std::string_view operation, std::span<const Value> args) {
  const TypeInfo* type = target.typeInfo();
  if (!type) return false;
  const OperationInfo* op = type->FindOperation(operation, static_cast<int>(args.size()));
  if (!op) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (!ValueFits(args[i], op->params[i])) return false;
  op->call(target, args);
  return true;
}

}  // namespace eng
