#include "Engine/Core/GameObject.h"

#include <algorithm>

#include "Engine/Core/Component.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/Transform.h"

namespace eng {

GameObject::GameObject(std::string name) : name_(std::move(name)) {
  auto t = std::make_unique<Transform>();
  t->owner_ = this;
  transform_ = t.get();
  components_.push_back(std::move(t));
}

GameObject::~GameObject() {
  MarkDead();
  // Children first, then components, so that nothing outlives what it hangs from.
  children_.clear();
  components_.clear();
}

bool GameObject::activeInHierarchy() const {
  if (!scene_ || !IsAlive()) return false;
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->activeSelf_) return false;
  return true;
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  const bool wasShown = activeInHierarchy();
  activeSelf_ = active;
  if (!scene_) return;
  if (Trace::Enabled() && IsAlive()) Trace::Emit("active", {{"object", Path()}, {"value", active}});
  const bool isShown = activeInHierarchy();
  if (wasShown != isShown) scene_->OnShownChanged(*this, isShown);
}

GameObject* GameObject::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

GameObject* GameObject::Find(std::string_view path) const {
  const GameObject* current = this;
  while (!path.empty() && current) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    const GameObject* next = nullptr;
    for (const auto& child : current->children_)
      if (child->IsAlive() && child->name_ == part) {
        next = child.get();
        break;
      }
    current = next;
  }
  return const_cast<GameObject*>(current);
}

std::string GameObject::Path() const {
  std::vector<const GameObject*> chain;
  for (const GameObject* o = this; o; o = o->parent_) chain.push_back(o);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (scene_ || it != chain.rbegin()) path += '/';
    path += (*it)->name_;
  }
  return path;
}

Component* GameObject::AddComponent(std::unique_ptr<Component> component) {
  component->owner_ = this;
  Component* raw = component.get();
  components_.push_back(std::move(component));
  if (scene_) scene_->OnComponentAdded(*raw);
  return raw;
}

GameObject* GameObject::AdoptChild(std::unique_ptr<GameObject> child) {
  child->parent_ = this;
  child->SetSceneRecursive(scene_);
  children_.push_back(std::move(child));
  return children_.back().get();
}

std::unique_ptr<GameObject> GameObject::ReleaseChild(GameObject* child) {
  auto it = std::find_if(children_.begin(), children_.end(),
                         [child](const auto& c) { return c.get() == child; });
  if (it == children_.end()) return nullptr;
  std::unique_ptr<GameObject> out = std::move(*it);
  children_.erase(it);
  out->parent_ = nullptr;
  return out;
}

void GameObject::MarkTreeDead() {
  MarkDead();
  for (auto& c : components_) c->MarkDead();
  for (auto& child : children_) child->MarkTreeDead();
}

void GameObject::SetSceneRecursive(Scene* scene) {
  scene_ = scene;
  for (auto& child : children_) child->SetSceneRecursive(scene);
}

}  // namespace eng
