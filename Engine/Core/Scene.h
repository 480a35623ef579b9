#pragma once
// The running scene: its object tree, its templates, the lifecycle of its components and
// the frame loop. One scene is current at a time; behaviours reach the engine through it.
//
// Order inside one frame (Tick): advance the clocks; "when first shown" calls; input;
// "each frame" calls; delayed calls that are due; routines that are due; tweens; animation
// state machines; media notifications; end-of-frame destruction; rendering. Within each
// step, in the order the work was started.
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Screen.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Scheduler.h"
#include "Engine/Core/Tween.h"

namespace eng {

class Component;

enum class FramePhase { Input, Animation, Media, Render };

// A per-scene engine service that takes part in the frame (the animation system, the media
// notifications, the event system...). Created on first use with Scene::System<T>().
class SceneSystem {
 public:
  virtual ~SceneSystem() = default;
  virtual FramePhase phase() const = 0;
  virtual void Step() = 0;
};

class Scene {
 public:
  explicit Scene(uint64_t seed = 1);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  static Scene* Current();

  // --- objects
  // A new object in the scene, under `parent` or at the root, placed last.
  GameObject* CreateObject(std::string name, GameObject* parent = nullptr, bool active = true);
  // Takes a built tree into the scene under `parent` (or as a root); lifecycle calls follow
  // unless the scene is still loading.
  GameObject* AddTree(std::unique_ptr<GameObject> tree, GameObject* parent = nullptr);
  // Keeps a template tree (outside the scene; its behaviours never run).
  GameObject* AddTemplate(std::unique_ptr<GameObject> tree);
  const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }
  const std::vector<std::unique_ptr<GameObject>>& templates() const { return templates_; }

  // Clones `original` (a template or a scene object) as the last child of `parent`: every
  // component and field is copied, references inside the copied tree point at the copy,
  // the clone is named after the original with "(Clone)" appended and keeps its local
  // placement.
  GameObject* Instantiate(const GameObject& original, GameObject* parent);
  void Destroy(GameObject* object);

  // "/A/B" from the scene root.
  GameObject* FindPath(std::string_view path) const;
  // The first live object of that name in scene order, shown objects before hidden ones.
  GameObject* FindByName(std::string_view name) const;

  // Sorting layers in draw order; "Default" is always defined.
  void SetSortingLayers(std::vector<std::string> names);
  const std::vector<std::string>& sortingLayers() const { return sortingLayers_; }
  bool HasSortingLayer(std::string_view name) const;

  // Drops everything loaded so far; only before play (a failed load leaves nothing behind).
  void Clear();

  // --- the frame
  // Runs the lifecycle of everything shown (after loading) and starts the clock.
  void BeginPlay();
  bool playing() const { return playing_; }
  void Tick(double unscaledDelta);
  // "When torn down" for every created component, then everything is destroyed.
  void Teardown();
  bool tornDown() const { return tornDown_; }

  Clock& clock() { return clock_; }
  const Clock& clock() const { return clock_; }
  Scheduler& scheduler() { return scheduler_; }
  TweenSystem& tweens() { return tweens_; }
  Random& random() { return random_; }
  // The screen this scene is laid out for; the session sets it from the platform each frame.
  const ScreenInfo& screen() const { return screen_; }
  void SetScreen(const ScreenInfo& screen) { screen_ = screen; }

  template <class S>
  S& System() {
    auto it = systems_.find(typeid(S));
    if (it == systems_.end()) {
      auto owned = std::make_unique<S>(*this);
      S* raw = owned.get();
      phases_[static_cast<int>(raw->phase())].push_back(raw);
      systems_.emplace(typeid(S), std::move(owned));
      return *raw;
    }
    return static_cast<S&>(*it->second);
  }
  template <class S>
  S* FindSystem() const {
    auto it = systems_.find(typeid(S));
    return it == systems_.end() ? nullptr : static_cast<S*>(it->second.get());
  }

  // Called by objects and components.
  void OnShownChanged(GameObject& object, bool shown);
  void OnComponentAdded(Component& component);
  void OnComponentEnabledChanged(Component& component);

 private:
  void Activate(GameObject& object);
  void Deactivate(GameObject& object);
  void EnableComponent(Component& c);
  void DisableComponent(Component& c);
  void RunStarts();
  void RunUpdates();
  void RunPhase(FramePhase phase);
  void FlushDestroyed();
  void DestroyNow(GameObject& object);

  Clock clock_;
  Scheduler scheduler_;
  TweenSystem tweens_;
  Random random_;
  ScreenInfo screen_;
  std::vector<std::unique_ptr<GameObject>> roots_;
  std::vector<std::unique_ptr<GameObject>> templates_;
  std::vector<Component*> components_;       // every component that has been enabled, in order
  std::vector<Component*> updaters_;         // those of them whose Update does something
  std::vector<Ref<Component>> startQueue_;
  std::vector<GameObject*> destroyQueue_;
  std::vector<std::string> sortingLayers_{"Default"};
  std::unordered_map<std::type_index, std::unique_ptr<SceneSystem>> systems_;
  std::vector<SceneSystem*> phases_[4];
  bool playing_ = false;
  bool tornDown_ = false;
};

}  // namespace eng
