#include "Engine/Input/KeyBinding.h"

#include <algorithm>
#include <utility>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Input/EventSystem.h"

namespace eng {

namespace {
bool g_quitRequested = false;

// The last shown, enabled binding of `key` in scene order.
KeyBinding* BindingFor(Scene& scene, const std::string& key) {
  KeyBinding* last = nullptr;
  std::vector<KeyBinding*> found;
  for (const auto& root : scene.roots()) {
    found.clear();
    root->GetComponentsInChildren<KeyBinding>(found, false);
    for (KeyBinding* binding : found) {
      if (binding->isActiveAndEnabled() && binding->key == key) last = binding;
    }
  }
  return last;
}
}  // namespace

void KeyboardSystem::KeyDown(std::string key) { queue_.push_back({std::move(key), true}); }
void KeyboardSystem::KeyUp(std::string key) { queue_.push_back({std::move(key), false}); }

void KeyboardSystem::Step() {
  delivering_.swap(queue_);
  for (const QueuedKey& key : delivering_) Deliver(key);
  delivering_.clear();
}

void KeyboardSystem::Deliver(const QueuedKey& key) {
  const auto held = std::find_if(held_.begin(), held_.end(),
                                 [&](const auto& entry) { return entry.first == key.key; });
  if (!key.down) {
    if (held == held_.end()) return;
    const bool alive = Alive(held->second);
    held_.erase(held);
    if (alive) scene_->System<EventSystem>().PointerUp();
    return;
  }
  if (held != held_.end()) return;  // already down
  KeyBinding* binding = BindingFor(*scene_, key.key);
  if (!binding) return;
  GameObject* target = binding->press.get();
  EventSystem& events = scene_->System<EventSystem>();
  if (target && events.TouchReaches(*target)) {
    events.PointerDown(target);
    held_.emplace_back(key.key, Ref<GameObject>(target));
  }
  binding->onKeyDown.Invoke(*binding);
}

void AppControl::Quit() { g_quitRequested = true; }

bool TakeAppQuitRequest() { return std::exchange(g_quitRequested, false); }

void RegisterKeyTypes() {
  TypeRegistrar<KeyBinding>("KeyBinding", [](TypeBuilder<KeyBinding>& type) {
    EnabledField(type)
        .Field("key", &KeyBinding::key)
        .Field("press", &KeyBinding::press)
        .Field("onKeyDown", &KeyBinding::onKeyDown);
  });
  TypeRegistrar<AppControl>("AppControl", [](TypeBuilder<AppControl>& type) {
    type.Operation("Quit", &AppControl::Quit);
  });
}

}  // namespace eng
