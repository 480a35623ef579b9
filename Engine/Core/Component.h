#pragma once
// Components live on scene objects. The lifecycle calls below are made by the scene in a
// fixed order (see Scene.h); a component overrides the ones it needs.
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "Engine/Core/Ref.h"

namespace eng {

class GameObject;
class Transform;
class Scene;
struct TypeInfo;

class Component : public Object {
 public:
  Component() = default;
  // A copy belongs to no object until the clone adopts it, and has run no lifecycle yet.
  Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
  Component& operator=(const Component&) = delete;
  ~Component() override = default;

  GameObject* gameObject() const { return owner_; }
  Transform& transform() const;
  Scene* scene() const;
  const std::string& name() const;

  // Components that cannot be switched off (the transform) ignore SetEnabled.
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Enabled, and its object shown in the scene.
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // The registered type of this component (name, fields, operations), or null.
  const TypeInfo* typeInfo() const;
  std::string_view TypeName() const;

  virtual std::unique_ptr<Component> Clone() const = 0;

  // Lifecycle, in the order the scene makes them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTeardown() {}
  virtual bool CanBeDisabled() const { return true; }
  // False when Update is the empty one above: the scene's frame then never calls it.
  virtual bool HasUpdate() const { return true; }

 private:
  friend class GameObject;
  friend class Scene;
  GameObject* owner_ = nullptr;
  bool enabled_ = true;
  // Lifecycle bookkeeping kept by the scene.
  bool awoken_ = false;
  bool enabledInScene_ = false;
  bool started_ = false;
  bool startQueued_ = false;
  bool inSceneList_ = false;  // in the scene's list of components that have been enabled
  // The registry entry, looked up once: a component's type never changes.
  mutable const TypeInfo* typeInfo_ = nullptr;
};

// Implements Clone() for a concrete component type.
template <class Derived, class Base = Component>
class ComponentOf : public Base {
 public:
  using Base::Base;
  std::unique_ptr<Component> Clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }
  // A type that overrides Update anywhere below Component names it as its own member.
  bool HasUpdate() const override {
    return !std::is_same_v<decltype(&Derived::Update), void (Component::*)()>;
  }
};

}  // namespace eng

#include "Engine/Core/GameObject.h"

namespace eng {
template <class T>
T* Component::GetComponent() const {
  return owner_ ? owner_->GetComponent<T>() : nullptr;
}
}  // namespace eng
