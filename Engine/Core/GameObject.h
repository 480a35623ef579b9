#pragma once
// A scene object: name, own active flag, parent, ordered children, a transform and
// components. A template (prefab) is a tree of these outside any scene.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/Ref.h"

namespace eng {

class Component;
class Transform;
class Scene;

class GameObject : public Object {
 public:
  explicit GameObject(std::string name = "GameObject");
  ~GameObject() override;
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool activeSelf() const { return activeSelf_; }
  // Shown in the scene: active itself and all its ancestors, and part of a scene.
  bool activeInHierarchy() const;
  void SetActive(bool active);

  GameObject* parent() const { return parent_; }
  Scene* scene() const { return scene_; }
  bool isTemplate() const { return scene_ == nullptr; }

  // Children in order, including ones destroyed this frame (they leave at the frame's end).
  const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  GameObject* Child(int index) const;
  // A live child by name, or a path of names separated by '/'.
  GameObject* Find(std::string_view relativePath) const;
  // "/Root/Child/Grandchild"; a template's path starts at its root's name.
  std::string Path() const;

  Transform& transform() const { return *transform_; }

  template <class T>
  T* GetComponent() const;
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
  template <class T, class... Args>
  T* AddComponent(Args&&... args);
  Component* AddComponent(std::unique_ptr<Component> component);
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  // Moves a child in from elsewhere (no lifecycle calls; the scene makes those).
  GameObject* AdoptChild(std::unique_ptr<GameObject> child);
  std::unique_ptr<GameObject> ReleaseChild(GameObject* child);

 private:
  friend class Scene;
  void MarkTreeDead();
  void SetSceneRecursive(Scene* scene);

  std::string name_;
  bool activeSelf_ = true;
  GameObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform* transform_ = nullptr;
  bool destroyQueued_ = false;
};

template <class T>
T* GameObject::GetComponent() const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->IsAlive()) return t;
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy() && !isTemplate()) return nullptr;
  if (T* own = GetComponent<T>()) return own;
  for (const auto& child : children_) {
    if (!child->IsAlive() || (!includeInactive && !child->activeSelf())) continue;
    if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
  }
  return nullptr;
}

template <class T>
void GameObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
  for (const auto& c : components_)
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->IsAlive()) out.push_back(t);
  for (const auto& child : children_) {
    if (!child->IsAlive() || (!includeInactive && !child->activeSelf())) continue;
    child->GetComponentsInChildren(out, includeInactive);
  }
}

template <class T, class... Args>
T* GameObject::AddComponent(Args&&... args) {
  return static_cast<T*>(AddComponent(std::make_unique<T>(std::forward<Args>(args)...)));
}

}  // namespace eng
