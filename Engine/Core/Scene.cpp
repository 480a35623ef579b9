/*
 * Owns object trees and drives their components through waking, enabling, starting, updating,
 * disabling and destruction. Objects may be placed before play without any callbacks; BeginPlay
 * then activates the shown ones, and later additions are activated on arrival. Per-component flags
 * make repeated activation harmless, so callbacks may freely change the tree. Destroy only marks
 * and queues, and Tick frees the queued trees between its media and render steps. Scenes also
 * share a process-wide current pointer, which Tick and Teardown switch to themselves and then
 * restore.
 */
#include "Engine/Core/Scene.h"

#include <algorithm>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/Transform.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

namespace {
Scene* g_current = nullptr;
// Scenes alive, oldest first: when the current one goes, the newest survivor takes over.
std::vector<Scene*>& LiveScenes() {
  // A function-local static is built on first use, so even a scene constructed during static
  // initialisation finds a valid list.
  static std::vector<Scene*> live;
  return live;
}

void StopRoutinesOf(Component& c) {
  if (auto* b = dynamic_cast<Behaviour*>(&c)) b->StopAllCoroutines();
}
}  // namespace

Scene::Scene(uint64_t seed) : scheduler_(clock_), tweens_(clock_), random_(seed) {
  LiveScenes().push_back(this);
  g_current = this;
}

Scene::~Scene() {
  // Runs while this scene is still listed. Teardown puts back the previous current scene, so the
  // check below replaces the pointer only if it still names this one.
  Teardown();
  auto& live = LiveScenes();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (g_current == this) g_current = live.empty() ? nullptr : live.back();
}

Scene* Scene::Current() { return g_current; }

GameObject* Scene::CreateObject(std::string name, GameObject* parent, bool active) {
  auto object = std::make_unique<GameObject>(std::move(name));
  // Set directly, before the object joins a scene, so AddTree already sees the final flag and an
  // inactive object is never woken.
  object->activeSelf_ = active;
  return AddTree(std::move(object), parent);
}

GameObject* Scene::AddTree(std::unique_ptr<GameObject> tree, GameObject* parent) {
  GameObject* raw = tree.get();
  if (parent) {
    parent->AdoptChild(std::move(tree));
  } else {
    tree->SetSceneRecursive(this);
    roots_.push_back(std::move(tree));
  }
  // While loading, nothing is activated here; BeginPlay walks the roots later.
  if (playing_ && raw->activeInHierarchy()) Activate(*raw);
  return raw;
}

GameObject* Scene::AddTemplate(std::unique_ptr<GameObject> tree) {
  tree->SetSceneRecursive(nullptr);
  templates_.push_back(std::move(tree));
  return templates_.back().get();
}

namespace {
// First of two passes: builds the copy and records each source object, transform and component
// with its counterpart. The transform is copied by value because the new object already has one.
// Dead components and children are left out, so they get no table entry.
std::unique_ptr<GameObject> CopyTree(const GameObject& source, RemapTable& table) {
  auto copy = std::make_unique<GameObject>(source.name());
  copy->SetActive(source.activeSelf());  // not in a scene yet: no lifecycle, no trace
  table.Add(&source, copy.get());
  const Transform& st = source.transform();
  Transform& ct = copy->transform();
  ct.SetLocalPosition(st.localPosition());
  ct.SetLocalEulerAngles(st.localEulerAngles());
  ct.SetLocalScale(st.localScale());
  table.Add(&st, &ct);
  for (const auto& c : source.components()) {
    if (c.get() == &st || !c->IsAlive()) continue;
    Component* cc = copy->AddComponent(c->Clone());
    table.Add(c.get(), cc);
  }
  for (const auto& child : source.children())
    if (child->IsAlive()) copy->AdoptChild(CopyTree(*child, table));
  return copy;
}

// Second pass, run once the table is complete, because a field early in the tree may refer to an
// object that is copied later.
void RemapTree(GameObject& copy, const RemapTable& table) {
  for (const auto& c : copy.components())
    if (const TypeInfo* type = c->typeInfo())
      for (const FieldInfo& f : type->fields) f.remap(*c, table);
  for (const auto& child : copy.children()) RemapTree(*child, table);
}
}  // namespace

GameObject* Scene::Instantiate(const GameObject& original, GameObject* parent) {
  if (!original.IsAlive()) return nullptr;
  RemapTable table;
  std::unique_ptr<GameObject> copy = CopyTree(original, table);
  RemapTree(*copy, table);
  copy->SetName(original.name() + "(Clone)");
  GameObject* raw = copy.get();
  // Placed before the lifecycle runs, so that the clone is announced before its behaviours
  // act in their first calls.
  if (parent) parent->AdoptChild(std::move(copy));
  else {
    copy->SetSceneRecursive(this);
    roots_.push_back(std::move(copy));
  }
  if (Trace::Enabled())
    Trace::Emit("spawn", {{"object", raw->Path()},
                          {"template", original.isTemplate() ? "prefab:" + original.name()
                                                             : original.Path()}});
  if (playing_ && raw->activeInHierarchy()) Activate(*raw);
  return raw;
}

void Scene::Destroy(GameObject* object) {
  // The queued flag keeps an object from entering the queue twice, which would free it twice.
  if (!object || !object->IsAlive() || object->destroyQueued_) return;
  if (object->isTemplate()) return;  // templates live as long as the scene
  if (Trace::Enabled()) Trace::Emit("destroy", {{"object", object->Path()}});
  object->destroyQueued_ = true;
  // Routines end at once; the rest of the lifecycle follows at the end of the frame.
  std::vector<Behaviour*> behaviours;
  object->GetComponentsInChildren(behaviours, true);
  // From here every Ref into the tree reads as absent, while the memory stays valid until
  // FlushDestroyed.
  object->MarkTreeDead();
  for (Behaviour* b : behaviours) b->StopAllCoroutines();
  destroyQueue_.push_back(object);
}

GameObject* Scene::FindPath(std::string_view path) const {
  if (path.empty() || path[0] != '/') return nullptr;
  path.remove_prefix(1);
  const size_t slash = path.find('/');
  // For "/A/B" the path is now "A/B", so slash is 1, the root name is "A" and "B" is searched
  // below it. For "/A", slash is npos and substr takes the whole rest.
  const std::string_view rootName = path.substr(0, slash);
  for (const auto& root : roots_) {
    if (!root->IsAlive() || root->name() != rootName) continue;
    if (slash == std::string_view::npos) return root.get();
    // Root names may repeat, so a root without the remaining path does not end the search.
    if (GameObject* found = root->Find(path.substr(slash + 1))) return found;
  }
  return nullptr;
}

namespace {
GameObject* FindInTree(GameObject& o, std::string_view name, bool wantShown) {
  // A dead object hides its whole subtree from the search, whereas one that merely fails the name
  // or shown test is still descended into.
  if (!o.IsAlive()) return nullptr;
  if (o.name() == name && o.activeInHierarchy() == wantShown) return &o;
  for (const auto& child : o.children())
    if (GameObject* f = FindInTree(*child, name, wantShown)) return f;
  return nullptr;
}
}  // namespace

GameObject* Scene::FindByName(std::string_view name) const {
  for (bool shown : {true, false})
    for (const auto& root : roots_)
      if (GameObject* f = FindInTree(*root, name, shown)) return f;
  return nullptr;
}

void Scene::Clear() {
  // Also does nothing after Teardown of a played scene, because playing_ is never reset.
  if (playing_) return;
  roots_.clear();
  templates_.clear();
  sortingLayers_ = {"Default"};
}

void Scene::SetSortingLayers(std::vector<std::string> names) {
  sortingLayers_ = std::move(names);
  // Given {"A", "B"} the result is {"Default", "A", "B"}; a list that already names "Default"
  // keeps its own order.
  if (!HasSortingLayer("Default")) sortingLayers_.insert(sortingLayers_.begin(), "Default");
}

bool Scene::HasSortingLayer(std::string_view name) const {
  return std::find(sortingLayers_.begin(), sortingLayers_.end(), name) != sortingLayers_.end();
}

// --- lifecycle

void Scene::EnableComponent(Component& c) {
  if (c.enabledInScene_ || !c.enabled_ || !c.IsAlive()) return;
  // Set before OnEnable, so a nested call for the same component returns at the guard above.
  c.enabledInScene_ = true;
  // A flag, not a search of the list: enabling stays constant-time however large the scene.
  if (!c.inSceneList_) {
    c.inSceneList_ = true;
    components_.push_back(&c);
    if (c.HasUpdate()) updaters_.push_back(&c);
  }
  c.OnEnable();
  // Start runs at most once per component. The queued flag stops a disable and re-enable before
  // the next frame from adding a second entry.
  if (!c.started_ && !c.startQueued_) {
    c.startQueued_ = true;
    startQueue_.push_back(Ref<Component>(&c));
  }
}

void Scene::DisableComponent(Component& c) {
  // Pairs each OnDisable with an earlier enable. The component keeps its place in the scene lists,
  // so enabling it again does not change its update order.
  if (!c.enabledInScene_) return;
  c.enabledInScene_ = false;
  c.OnDisable();
}

void Scene::Activate(GameObject& object) {
  // Index loops throughout: a lifecycle call may add components or children.
  for (size_t i = 0; i < object.components().size(); ++i) {
    Component& c = *object.components()[i];
    // Checked again for each component because an earlier Awake or OnEnable may have hidden the
    // object.
    if (!object.activeInHierarchy()) return;
    if (!c.IsAlive()) continue;
    // Awake runs even for a component that is switched off; only EnableComponent looks at that
    // setting.
    if (!c.awoken_) {
      c.awoken_ = true;
      c.Awake();
    }
    if (object.activeInHierarchy()) EnableComponent(c);
  }
  for (size_t i = 0; i < object.children().size(); ++i) {
    GameObject& child = *object.children()[i];
    if (child.IsAlive() && child.activeSelf() && object.activeInHierarchy()) Activate(child);
  }
}

void Scene::Deactivate(GameObject& object) {
  for (size_t i = 0; i < object.components().size(); ++i) {
    Component& c = *object.components()[i];
    if (!c.enabledInScene_) continue;
    // Routines stop before OnDisable runs.
    StopRoutinesOf(c);
    DisableComponent(c);
  }
  for (size_t i = 0; i < object.children().size(); ++i) {
    GameObject& child = *object.children()[i];
    // A child that is itself switched off was not shown through this parent, so its subtree has
    // nothing to disable.
    if (child.activeSelf()) Deactivate(child);
  }
}

void Scene::OnShownChanged(GameObject& object, bool shown) {
  if (!playing_ || tornDown_) return;
  if (shown) Activate(object);
  else Deactivate(object);
}

void Scene::OnComponentAdded(Component& component) {
  GameObject* object = component.gameObject();
  if (!playing_ || !object || !object->activeInHierarchy()) return;
  component.awoken_ = true;
  component.Awake();
  if (object->activeInHierarchy()) EnableComponent(component);
}

void Scene::OnComponentEnabledChanged(Component& component) {
  GameObject* object = component.gameObject();
  if (!playing_ || tornDown_ || !object || !object->activeInHierarchy()) return;
  if (component.enabled_) {
    // Reached when an earlier component's Awake enables a later one that Activate has not visited
    // yet. Activate then finds the flags set and repeats neither call.
    if (!component.awoken_) {
      component.awoken_ = true;
      component.Awake();
    }
    EnableComponent(component);
  } else {
    DisableComponent(component);
  }
}

void Scene::BeginPlay() {
  if (playing_ || tornDown_) return;
  // Set before the walk so that objects created by an Awake get their own lifecycle at once. The
  // loop may visit such a new root again, which the component flags make harmless.
  playing_ = true;
  for (size_t i = 0; i < roots_.size(); ++i) {
    GameObject& root = *roots_[i];
    if (root.IsAlive() && root.activeSelf()) Activate(root);
  }
}

// --- the frame

void Scene::RunStarts() {
  if (startQueue_.empty()) return;
  std::vector<Ref<Component>> queue;
  // Swapping empties the live queue first, so a component enabled during a Start waits for the
  // next frame's Starts.
  queue.swap(startQueue_);
  for (auto& ref : queue) {
    Component* c = ref.get();
    if (!c) continue;
    // Cleared before the enabled check; otherwise a component disabled before its Start could
    // never be queued again.
    c->startQueued_ = false;
    if (c->started_) continue;
    if (!c->enabledInScene_) continue;  // queued again when it is next enabled
    c->started_ = true;
    c->Start();
  }
}

void Scene::RunUpdates() {
  // The count is fixed up front, so components appended by an Update wait for a later frame.
  // Destroy only queues, so it does not shrink the list during this loop.
  const size_t count = updaters_.size();
  for (size_t i = 0; i < count; ++i) {
    Component* c = updaters_[i];
    if (!c->IsAlive() || !c->enabledInScene_ || !c->started_) continue;
    c->Update();
  }
}

void Scene::RunPhase(FramePhase phase) {
  auto& list = phases_[static_cast<int>(phase)];
  // The size is read each time because a Step may create a system through System<S>(), which
  // appends to these lists; one added to this phase still steps in this pass.
  for (size_t i = 0; i < list.size(); ++i) list[i]->Step();
}

void Scene::Tick(double unscaledDelta) {
  if (!playing_ || tornDown_) return;
  Scene* outer = g_current;
  g_current = this;
  clock_.Advance(unscaledDelta);
  RunStarts();
  RunPhase(FramePhase::Input);
  RunUpdates();
  scheduler_.RunDueInvokes();
  scheduler_.RunDueRoutines();
  tweens_.Step();
  RunPhase(FramePhase::Animation);
  RunPhase(FramePhase::Media);
  // Comes before rendering so that the render systems do not meet trees destroyed earlier in the
  // frame. Anything destroyed during Render is freed in the next Tick.
  FlushDestroyed();
  RunPhase(FramePhase::Render);
  g_current = outer;
}

void Scene::DestroyNow(GameObject& object) {
  // Disabled and destroyed calls for everything in the tree, then it leaves its parent.
  std::vector<Component*> all;
  std::vector<GameObject*> stack{&object};
  while (!stack.empty()) {
    GameObject* o = stack.back();
    stack.pop_back();
    for (const auto& c : o->components()) all.push_back(c.get());
    for (const auto& child : o->children()) stack.push_back(child.get());
  }
  // The whole tree is disabled before any OnDestroy runs, so no component is destroyed while
  // another in the tree is still enabled.
  for (Component* c : all) {
    StopRoutinesOf(*c);
    DisableComponent(*c);
  }
  for (Component* c : all)
    if (c->awoken_) c->OnDestroy();
  std::unique_ptr<GameObject> owned;
  if (GameObject* parent = object.parent()) {
    owned = parent->ReleaseChild(&object);
  } else {
    auto it = std::find_if(roots_.begin(), roots_.end(),
                           [&](const auto& r) { return r.get() == &object; });
    if (it != roots_.end()) {
      owned = std::move(*it);
      roots_.erase(it);
    }
  }
  // Forget the components before they are freed (`owned` keeps them until the end here).
  for (Component* c : all) c->inSceneList_ = false;
  for (auto* list : {&components_, &updaters_})
    list->erase(std::remove_if(list->begin(), list->end(),
                               [](Component* c) { return !c->inSceneList_; }),
                list->end());
}

void Scene::FlushDestroyed() {
  // OnDisable and OnDestroy may destroy further objects, so this repeats until no new ones are
  // queued.
  while (!destroyQueue_.empty()) {
    std::vector<GameObject*> queue;
    queue.swap(destroyQueue_);
    for (GameObject* object : queue) {
      // An ancestor destroyed in the same frame takes its descendants along.
      bool underQueued = false;
      // If B and then its parent A are destroyed, the queue is B, A: B is skipped here and freed
      // with A. In the opposite order B never enters the queue, because destroying A has marked it
      // dead.
      for (GameObject* p = object->parent(); p; p = p->parent())
        if (p->destroyQueued_) underQueued = true;
      if (!underQueued) DestroyNow(*object);
    }
  }
}

void Scene::Teardown() {
  if (tornDown_) return;
  Scene* outer = g_current;
  // Makes Scene::Current() return this scene inside the callbacks below.
  g_current = this;
  if (playing_) {
    // A copy, because OnTeardown may enable components and so grow components_. All of these calls
    // come before anything is marked dead.
    const std::vector<Component*> all = components_;
    for (Component* c : all)
      if (c->IsAlive() && c->awoken_) c->OnTeardown();
  }
  // From here on Tick and the shown or enabled notifications do nothing, so the callbacks below
  // cannot reactivate objects through them.
  tornDown_ = true;
  for (auto& root : roots_) {
    root->MarkTreeDead();
    if (playing_) {
      std::vector<GameObject*> stack{root.get()};
      while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        for (const auto& c : o->components()) {
          StopRoutinesOf(*c);
          DisableComponent(*c);
          if (c->awoken_) c->OnDestroy();
        }
        for (const auto& child : o->children()) stack.push_back(child.get());
      }
    }
  }
  // The raw-pointer lists go before the roots that own their targets, and the systems outlast the
  // objects, whose destructors may still run in roots_.clear().
  components_.clear();
  updaters_.clear();
  startQueue_.clear();
  destroyQueue_.clear();
  roots_.clear();
  templates_.clear();
  systems_.clear();
  for (auto& p : phases_) p.clear();
  g_current = outer;
}

}  // namespace eng
