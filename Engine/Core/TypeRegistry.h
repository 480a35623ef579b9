#pragma once
// The type registry: every component class, engine or behaviour, registers its
// name, its fields (for the scene loader, clone remapping and probes) and its
// public operations (for scene wiring, clip events, delayed calls and scripts),
// next to its own code:
//
//   RISEEYE_REGISTER(Wall) {
//     type.Field("cards1", &Wall::cards1);
//     type.Operation("ToOpen", &Wall::ToOpen);
//   }
//
// The registry knows no module. The engine's own types are added by the top of the engine
// (`RegisterEngineTypes()`, Engine/Session/EngineTypes.h) when a session starts, or by any
// program that loads scenes without one; behaviours' registrars run at static
// initialisation, so they usually come first. Nothing depends on that order: every lookup
// is by name or by type. Before the engine's types are added, a scene naming one fails to
// load as an unknown component type.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Routine.h"
#include "Engine/Core/FieldCodec.h"
#include "Engine/Core/Value.h"

namespace eng {

struct FieldInfo {
  std::string name;
  std::function<bool(Component&, const nlohmann::json&, LoadContext&)> load;
  std::function<nlohmann::json(const Component&)> probe;
  std::function<void(Component&, const RemapTable&)> remap;
};

struct OperationInfo {
  std::string name;
  std::vector<ParamInfo> params;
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
  bool HasOperation(std::string_view operation) const {
    return FindOperation(operation) != nullptr;
  }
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

// The first live component of the registered class `className` on `object`, or
// null.
Component* FindComponentByClass(const GameObject& object, std::string_view className);

// Calls an operation by name with already-checked arguments. False when the
// component's type has no operation of that name taking that many arguments of
// those kinds.
bool CallOperation(Component& target, std::string_view operation, std::span<const Value> args);

// Reads a JSON argument into a field type: object paths resolve in the current
// scene (a template by "prefab:Name" among its loaded templates); deferred
// fixups run at the end.
class ValueLoadContext : public LoadContext {
 public:
  ~ValueLoadContext() override;
  void Error(const std::string& message) override;
  void Defer(std::function<void(LoadContext&)> fixup) override {
    deferred_.push_back(std::move(fixup));
  }
  GameObject* ResolveObject(std::string_view path) override;
  GameObject* ResolveTemplate(std::string_view name) override;
  std::string TypeNameOf(const std::type_info& type) const override;
  // Runs the deferred fixups; false when any step failed.
  bool Finish();
  const std::string& error() const { return error_; }

 private:
  std::vector<std::function<void(LoadContext&)>> deferred_;
  std::string error_;
};

namespace detail {
template <class T>
bool DecodeJson(T& out, const nlohmann::json& j, std::string* why) {
  ValueLoadContext ctx;
  const bool ok = FieldCodec<T>::Load(out, j, ctx) && ctx.Finish();
  if (!ok && why) *why = ctx.error();
  return ok;
}

template <class A>
ParamInfo ParamOf() {
  using T = std::remove_cvref_t<A>;
  ParamInfo p;
  if constexpr (std::is_same_v<T, bool>) {
    p.kind = ArgKind::Bool;
    p.typeText = "true or false";
    p.accepts = [](const Value& v, std::string*) { return std::holds_alternative<bool>(v); };
  } else if constexpr (std::is_arithmetic_v<T>) {
    p.kind = std::is_integral_v<T> ? ArgKind::Int : ArgKind::Float;
    p.typeText = NumberRangeText<T>();
    p.accepts = [](const Value& v, std::string*) {
      const double* d = std::get_if<double>(&v);
      return d && NumberFits<T>(*d);
    };
  } else if constexpr (std::is_enum_v<T>) {
    p.kind = ArgKind::Int;
    p.typeText = "a member from 0 to " + std::to_string(std::size(EnumNames<T>::names) - 1);
    p.accepts = [](const Value& v, std::string*) {
      const double* d = std::get_if<double>(&v);
      return d && NumberFits<int>(*d) && *d >= 0 &&
             *d < static_cast<double>(std::size(EnumNames<T>::names));
    };
  } else if constexpr (std::is_same_v<T, std::string>) {
    p.kind = ArgKind::String;
    p.typeText = "text";
    p.accepts = [](const Value& v, std::string*) { return std::holds_alternative<std::string>(v); };
  } else {
    p.kind = ArgKind::Json;
    p.typeText = "a JSON value";
    p.accepts = [](const Value& v, std::string* why) {
      const nlohmann::json* j = std::get_if<nlohmann::json>(&v);
      if (!j) return false;
      T probe{};
      return DecodeJson(probe, *j, why);
    };
  }
  return p;
}

// Only called with a value the parameter accepted.
template <class A>
std::remove_cvref_t<A> ArgFrom(const Value& v) {
  using T = std::remove_cvref_t<A>;
  if constexpr (std::is_same_v<T, bool>)
    return std::get<bool>(v);
  else if constexpr (std::is_arithmetic_v<T>)
    return static_cast<T>(std::get<double>(v));
  else if constexpr (std::is_enum_v<T>)
    return static_cast<T>(static_cast<int>(std::get<double>(v)));
  else if constexpr (std::is_same_v<T, std::string>)
    return std::get<std::string>(v);
  else {
    T out{};
    DecodeJson(out, std::get<nlohmann::json>(v), nullptr);
    return out;
  }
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

  // A field read and written through accessors (engine components keep state
  // private).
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

  // Any return value is dropped: a caller by name has nowhere to keep it.
  template <class C, class R, class... A>
  TypeBuilder& Operation(std::string name, R (C::*method)(A...)) {
    static_assert(std::is_base_of_v<C, T>);
    OperationInfo op;
    op.name = std::move(name);
    op.params = {detail::ParamOf<A>()...};
    op.call = [method](Component& c, std::span<const Value> args) {
      CallWith(static_cast<T&>(c), method, args, std::index_sequence_for<A...>{});
    };
    info_.operations.push_back(std::move(op));
    return *this;
  }

 private:
  template <class C, class R, class... A, size_t... I>
  static void CallWith(T& self, R (C::*method)(A...), [[maybe_unused]] std::span<const Value> args,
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

// A routine handle is run-time state: a scene can only leave it empty, and a
// probe shows whether it holds a routine and whether that routine still runs.
template <>
struct FieldCodec<RoutineHandle> {
  static bool Load(RoutineHandle& out, const nlohmann::json& j, LoadContext& ctx) {
    out.Clear();
    if (j.is_null()) return true;
    ctx.Error("a routine handle can only be null in a scene");
    return false;
  }
  static nlohmann::json Probe(const RoutineHandle& h) {
    if (!h) return nullptr;
    return h.IsRunning() ? "running" : "ended";
  }
  static void Remap(RoutineHandle&, const RemapTable&) {}
};

// The "enabled" flag as a scene field: raycasters, colliders and controls may start off.
template <class T>
TypeBuilder<T>& EnabledField(TypeBuilder<T>& type) {
  return type.Property("enabled", &T::enabled, &T::SetEnabled);
}

}  // namespace eng

#define RISEEYE_REGISTER(Class)                                                        \
  static void RiseeyeDescribe_##Class(::eng::TypeBuilder<Class>& type);                \
  [[maybe_unused]] static const ::eng::TypeRegistrar<Class> riseeye_registrar_##Class( \
      #Class, &RiseeyeDescribe_##Class);                                               \
  static void RiseeyeDescribe_##Class([[maybe_unused]] ::eng::TypeBuilder<Class>& type)
