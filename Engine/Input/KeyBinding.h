#pragma once
// Keys act through the scene, so no platform knows what a key does. A KeyBinding names a key
// (SDL's names: "Space", "Escape", "A") and what it does while its object is shown and it is
// enabled: `press` is held as the primary pointer holds a press on that object (press begin
// when the key goes down, press end and a click when it comes up, through the event system,
// so a raycaster that is off blocks it as it blocks a finger), and `onKeyDown` is raised
// when the key goes down. A key presses only where a finger could: the object must be shown,
// on the screen and not covered (EventSystem::TouchReaches), or the key's press does nothing. When several shown bindings name the same key, the last in scene
// order takes it, as the topmost control takes a touch: a binding on an overlay shown over
// the app overrides the app's own.
//
// AppControl is what a binding (or a button) calls to close the app.
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Ref.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/EventList.h"

namespace eng {

class GameObject;

class KeyBinding : public ComponentOf<KeyBinding> {
 public:
  std::string key;
  Ref<GameObject> press;
  EventList onKeyDown;
};

// Key input of the scene, stepped in the Input phase: keys reported by the platform are
// delivered in the next frame's input, in the order they came.
class KeyboardSystem : public SceneSystem {
 public:
  explicit KeyboardSystem(Scene& scene) : scene_(&scene) {}
  FramePhase phase() const override { return FramePhase::Input; }
  void Step() override;

  void KeyDown(std::string key);
  void KeyUp(std::string key);

 private:
  struct QueuedKey {
    std::string key;
    bool down = false;
  };
  void Deliver(const QueuedKey& key);

  Scene* scene_ = nullptr;
  std::vector<QueuedKey> queue_;
  std::vector<QueuedKey> delivering_;
  // The binding whose press a held key holds, by key name.
  std::vector<std::pair<std::string, Ref<GameObject>>> held_;
};

class AppControl : public ComponentOf<AppControl> {
 public:
  // Asks the app to close after this frame (the platform's loop ends, teardown saves).
  void Quit();
};

// Taken by the app session once a frame; true once after each Quit.
bool TakeAppQuitRequest();

void RegisterKeyTypes();

}  // namespace eng
