#pragma once
// The type registry: every component class, engine or behaviour, registers its name, its
// fields (for the scene loader, clone remapping and probes) and its public operations (for
// scene wiring, clip events, delayed calls and scripts), next to its own code:
//
//   RISEEYE_REGISTER(Wall) {
//     type.Field("cards1", &Wall::cards1);
//     type.Operation("ToOpen", &Wall::ToOpen);
//   }
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Scene/FieldCodec.h"
#include "Engine/Scene/Value.h"

namespace eng {

struct FieldInfo {
  std::string name;
  std::function<bool(Component&, const nlohmann::json&, LoadContext&)> load;
  std::function<nlohmann::json(const Component&)> probe;
  std::function<void(Component&, const RemapTable&)> remap;
};

struct OperationInfo {
  std::string name;
  std::vector<ArgKind> params;
  std::function<void(Component&, std::span<const Value>)> call;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::function<std::unique_ptr<Component>()> create;
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  // The class-wide `instance` of a manager class, when it has one.
  std::function<Component*()> instance;

  const FieldInfo* FindField(std::string_view field) const;
  // With `arity` < 0, the first operation of that name.
  const OperationInfo* FindOperation(std::string_view operation, int arity = -1) const;
  bool HasOperation(std::string_view operation) const { return FindOperation(operation) != nullptr; }
};

class TypeRegistry {
 public:
  static TypeRegistry& Get();
  const TypeInfo* Find(std::string_view name) const;
  const TypeInfo* Find(std::type_index type) const;
  TypeInfo& Add(std::string name, std::type_index type);
  const std::vector<std::unique_ptr<TypeInfo>>& types() const { return types_; }

 private:
  std::vector<std::unique_ptr<TypeInfo>> types_;
};

// The first live component of the registered class `className` on `object`, or null.
Component* FindComponentByClass(const GameObject& object, std::string_view className);

// Calls an operation by name with already-checked arguments. False when the component's
// type has no operation of that name taking that many arguments of those kinds.
bool CallOperation(Component& target, std::string_view operation, std::span<const Value> args);

namespace detail {
template <class A>
constexpr ArgKind ArgKindOf() {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<T, bool>) return ArgKind::Bool;
  else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) return ArgKind::Int;
  else if constexpr (std::is_floating_point_v<T>) return ArgKind::Float;
  else {
    static_assert(std::is_same_v<T, std::string>, "operation parameters: bool, int, float, string");
    return ArgKind::String;
  }
}
template <class A>
std::remove_cvref_t<A> ArgFrom(const Value& v) {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<T, bool>) return std::get<bool>(v);
  else if constexpr (std::is_arithmetic_v<T>) return static_cast<T>(std::get<double>(v));
  else if constexpr (std::is_enum_v<T>) return static_cast<T>(static_cast<int>(std::get<double>(v)));
  else return std::get<std::string>(v);
}
}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class M, class C>
  TypeBuilder& Field(std::string name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>);
    FieldInfo f;
    f.name = std::move(name);
    f.load = [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
      return FieldCodec<M>::Load(static_cast<T&>(c).*member, j, ctx);
    };
    f.probe = [member](const Component& c) {
      return FieldCodec<M>::Probe(static_cast<const T&>(c).*member);
    };
    f.remap = [member](Component& c, const RemapTable& table) {
      FieldCodec<M>::Remap(static_cast<T&>(c).*member, table);
    };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // A field read and written through accessors (engine components keep state private).
  template <class C, class G, class S>
  TypeBuilder& Property(std::string name, G (C::*getter)() const, void (C::*setter)(S)) {
    static_assert(std::is_base_of_v<C, T>);
    using Plain = std::remove_cvref_t<G>;
    FieldInfo f;
    f.name = std::move(name);
    f.load = [getter, setter](Component& c, const nlohmann::json& j, LoadContext& ctx) {
      Plain value = (static_cast<T&>(c).*getter)();
      if (!FieldCodec<Plain>::Load(value, j, ctx)) return false;
      (static_cast<T&>(c).*setter)(std::move(value));
      return true;
    };
    f.probe = [getter](const Component& c) {
      return FieldCodec<Plain>::Probe((static_cast<const T&>(c).*getter)());
    };
    f.remap = [](Component&, const RemapTable&) {};
    info_.fields.push_back(std::move(f));
    return *this;
  }

  // The class publishes itself in a class-wide `instance` (the scene registry).
  TypeBuilder& Instance(Ref<T>* instance) {
    info_.instance = [instance]() -> Component* { return instance->get(); };
    return *this;
  }

  template <class C, class... A>
  TypeBuilder& Operation(std::string name, void (C::*method)(A...)) {
    static_assert(std::is_base_of_v<C, T>);
    OperationInfo op;
    op.name = std::move(name);
    op.params = {detail::ArgKindOf<A>()...};
    op.call = [method](Component& c, std::span<const Value> args) {
      CallWith(static_cast<T&>(c), method, args, std::index_sequence_for<A...>{});
    };
    info_.operations.push_back(std::move(op));
    return *this;
  }

 private:
  template <class C, class... A, size_t... I>
  static void CallWith(T& self, void (C::*method)(A...), [[maybe_unused]] std::span<const Value> args,
                       std::index_sequence<I...>) {
    (self.*method)(detail::ArgFrom<A>(args[I])...);
  }
  TypeInfo& info_;
};

template <class T>
struct TypeRegistrar {
  TypeRegistrar(const char* name, void (*describe)(TypeBuilder<T>&)) {
    TypeInfo& info = TypeRegistry::Get().Add(name, typeid(T));
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
      info.create = [] { return std::make_unique<T>(); };
    TypeBuilder<T> builder(info);
    describe(builder);
  }
};

// Registers engine component types; called once by the registry itself.
void RegisterEngineTypes();

}  // namespace eng

#define RISEEYE_REGISTER(Class)                                                           \
  static void RiseeyeDescribe_##Class(::eng::TypeBuilder<Class>& type);                    \
  [[maybe_unused]] static const ::eng::TypeRegistrar<Class> riseeye_registrar_##Class(     \
      #Class, &RiseeyeDescribe_##Class);                                                   \
  static void RiseeyeDescribe_##Class([[maybe_unused]] ::eng::TypeBuilder<Class>& type)
