#pragma once
// How a field's value is read from a scene file, written into a probe, and remapped when
// a template is cloned. Each field type has a FieldCodec; asset types add theirs in their
// own modules.
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Ref.h"

namespace eng {

class Component;

// Where a field is being loaded from; the scene loader implements it.
class LoadContext {
 public:
  virtual ~LoadContext() = default;
  // Fails the load with a message about the current key.
  virtual void Error(const std::string& message) = 0;
  // Runs `fixup` once the whole object tree exists (references point anywhere in it).
  virtual void Defer(std::function<void(LoadContext&)> fixup) = 0;
  // An object by path: "/A/B" from the scene root; in a template "." is its root and
  // "./A/B" a descendant. Null (after an error) when there is none.
  virtual GameObject* ResolveObject(std::string_view path) = 0;
  // A template by name, as in "prefab:Kaelo". Null (after an error) when there is none.
  virtual GameObject* ResolveTemplate(std::string_view name) = 0;
  // Type name of a component class for messages.
  virtual std::string TypeNameOf(const std::type_info& type) const = 0;
};

// Source object or component -> its counterpart in a fresh clone.
class RemapTable {
 public:
  void Add(const Object* from, Object* to) { map_[from] = to; }
  Object* Find(const Object* from) const {
    auto it = map_.find(from);
    return it == map_.end() ? nullptr : it->second;
  }

 private:
  std::unordered_map<const Object*, Object*> map_;
};

template <class T, class Enable = void>
struct FieldCodec;

bool LoadNumber(double& out, const nlohmann::json& j, LoadContext& ctx);
bool LoadFloats(float* out, int count, const nlohmann::json& j, LoadContext& ctx);

// Whether a finite number can be stored in T without leaving its range (and, for an
// integer type, without a fraction): converting one that cannot is undefined behaviour.
template <class T>
bool NumberFits(double d) {
  if (!std::isfinite(d)) return false;
  if constexpr (std::is_integral_v<T>) {
    if (std::floor(d) != d) return false;
    return d >= static_cast<double>(std::numeric_limits<T>::lowest()) &&
           d < std::ldexp(1.0, std::numeric_limits<T>::digits);
  } else {
    return std::fabs(d) <= static_cast<double>(std::numeric_limits<T>::max());
  }
}

// "a whole number from -2147483648 to 2147483647", for messages.
template <class T>
std::string NumberRangeText() {
  if constexpr (std::is_integral_v<T>)
    return "a whole number from " + std::to_string(std::numeric_limits<T>::lowest()) + " to " +
           std::to_string(std::numeric_limits<T>::max());
  else
    return "a number";
}

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static bool Load(T& out, const nlohmann::json& j, LoadContext& ctx) {
    double d;
    if (!LoadNumber(d, j, ctx)) return false;
    if (!NumberFits<T>(d)) {
      ctx.Error("expected " + NumberRangeText<T>());
      return false;
    }
    out = static_cast<T>(d);
    return true;
  }
  static nlohmann::json Probe(const T& v) { return v; }
  static void Remap(T&, const RemapTable&) {}
};

template <>
struct FieldCodec<bool> {
  static bool Load(bool& out, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Probe(const bool& v) { return v; }
  static void Remap(bool&, const RemapTable&) {}
};

template <>
struct FieldCodec<std::string> {
  static bool Load(std::string& out, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Probe(const std::string& v) { return v; }
  static void Remap(std::string&, const RemapTable&) {}
};

template <>
struct FieldCodec<Vec3> {
  static bool Load(Vec3& out, const nlohmann::json& j, LoadContext& ctx) {
    return LoadFloats(&out.x, 3, j, ctx);
  }
  static nlohmann::json Probe(const Vec3& v) { return {v.x, v.y, v.z}; }
  static void Remap(Vec3&, const RemapTable&) {}
};

template <>
struct FieldCodec<Vec2> {
  static bool Load(Vec2& out, const nlohmann::json& j, LoadContext& ctx) {
    return LoadFloats(&out.x, 2, j, ctx);
  }
  static nlohmann::json Probe(const Vec2& v) { return {v.x, v.y}; }
  static void Remap(Vec2&, const RemapTable&) {}
};

template <>
struct FieldCodec<Color> {
  static bool Load(Color& out, const nlohmann::json& j, LoadContext& ctx) {
    return LoadFloats(&out.r, 4, j, ctx);
  }
  static nlohmann::json Probe(const Color& c) { return {c.r, c.g, c.b, c.a}; }
  static void Remap(Color&, const RemapTable&) {}
};

// Enumerations name their members with an EnumNames specialisation:
//   template <> struct eng::EnumNames<CharColor> { static constexpr const char* names[] = {...}; };
// A scene may give the member's name or its number.
template <class E>
struct EnumNames;

template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static bool Load(E& out, const nlohmann::json& j, LoadContext& ctx) {
    if (j.is_string()) {
      int i = 0;
      for (const char* n : EnumNames<E>::names) {
        if (j.get<std::string>() == n) {
          out = static_cast<E>(i);
          return true;
        }
        ++i;
      }
      ctx.Error("unknown value \"" + j.get<std::string>() + "\"");
      return false;
    }
    // A member's number: only the named members exist.
    const int count = static_cast<int>(std::size(EnumNames<E>::names));
    if (j.is_number()) {
      const double d = j.get<double>();
      if (NumberFits<int>(d) && d >= 0 && d < count) {
        out = static_cast<E>(static_cast<int>(d));
        return true;
      }
      ctx.Error("expected a member from 0 to " + std::to_string(count - 1) + " or its name");
      return false;
    }
    ctx.Error("expected a name or a whole number");
    return false;
  }
  static nlohmann::json Probe(const E& v) {
    const int i = static_cast<int>(v);
    const int count = static_cast<int>(std::size(EnumNames<E>::names));
    if (i >= 0 && i < count) return EnumNames<E>::names[i];
    return i;
  }
  static void Remap(E&, const RemapTable&) {}
};

template <class T>
struct FieldCodec<std::vector<T>> {
  static bool Load(std::vector<T>& out, const nlohmann::json& j, LoadContext& ctx) {
    if (!j.is_array()) {
      ctx.Error("expected a list");
      return false;
    }
    // Sized first: deferred reference fixups keep pointers to the elements.
    out.assign(j.size(), T{});
    for (size_t i = 0; i < j.size(); ++i)
      if (!FieldCodec<T>::Load(out[i], j[i], ctx)) return false;
    return true;
  }
  static nlohmann::json Probe(const std::vector<T>& v) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto& e : v) a.push_back(FieldCodec<T>::Probe(e));
    return a;
  }
  static void Remap(std::vector<T>& v, const RemapTable& table) {
    for (auto& e : v) FieldCodec<T>::Remap(e, table);
  }
};

// A value shared read-only (a colour list handed to an animation): read whole, or null.
template <class T>
struct FieldCodec<std::shared_ptr<const T>> {
  static bool Load(std::shared_ptr<const T>& out, const nlohmann::json& j, LoadContext& ctx) {
    out.reset();
    if (j.is_null()) return true;
    auto value = std::make_shared<T>();
    if (!FieldCodec<T>::Load(*value, j, ctx)) return false;
    out = std::move(value);
    return true;
  }
  static nlohmann::json Probe(const std::shared_ptr<const T>& v) {
    return v ? FieldCodec<T>::Probe(*v) : nlohmann::json(nullptr);
  }
  static void Remap(std::shared_ptr<const T>&, const RemapTable&) {}
};

// References: a path string (see LoadContext::ResolveObject), "prefab:Name" for a template,
// or null. A component reference takes the first component of that type on the object.
template <class T>
struct FieldCodec<Ref<T>> {
  static bool Load(Ref<T>& out, const nlohmann::json& j, LoadContext& ctx) {
    out.reset();
    if (j.is_null()) return true;
    if (!j.is_string()) {
      ctx.Error("expected an object path or null");
      return false;
    }
    const std::string path = j.get<std::string>();
    if (path.rfind("prefab:", 0) == 0) {
      GameObject* root = ctx.ResolveTemplate(std::string_view(path).substr(7));
      return root && Assign(out, root, path, ctx);
    }
    Ref<T>* target = &out;
    ctx.Defer([target, path](LoadContext& c) {
      if (GameObject* object = c.ResolveObject(path)) Assign(*target, object, path, c);
    });
    return true;
  }
  static nlohmann::json Probe(const Ref<T>& r) {
    T* p = r.get();
    if (!p) return nullptr;
    if constexpr (std::is_same_v<T, GameObject>) return p->Path();
    else return p->gameObject() ? nlohmann::json(p->gameObject()->Path()) : nlohmann::json(nullptr);
  }
  static void Remap(Ref<T>& r, const RemapTable& table) {
    if (T* p = r.get())
      if (Object* mapped = table.Find(p)) r = Ref<T>(dynamic_cast<T*>(mapped));
  }

 private:
  static bool Assign(Ref<T>& out, GameObject* object, const std::string& path, LoadContext& ctx) {
    if constexpr (std::is_same_v<T, GameObject>) {
      out = Ref<T>(object);
      return true;
    } else {
      T* component = object->GetComponent<T>();
      if (!component) {
        ctx.Error("no " + ctx.TypeNameOf(typeid(T)) + " on " + path);
        return false;
      }
      out = Ref<T>(component);
      return true;
    }
  }
};

}  // namespace eng
