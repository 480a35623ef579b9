#pragma once
// What a finger can go for in a scene: its controls (buttons, toggles, sliders) and the
// objects with a 2D collider, found by walking the scene as it stands, and where on the
// screen each one shows.
#include <string>
#include <vector>

#include "Engine/Core/Math.h"
#include "Engine/Render/DrawList.h"

namespace eng {
class GameObject;
class Scene;
}  // namespace eng

namespace soak {

enum class ControlKind { Button, Toggle, Slider, Collider };

const char* ControlKindName(ControlKind kind);

struct SceneControl {
  eng::GameObject* object = nullptr;  // valid until the scene's next frame
  ControlKind kind = ControlKind::Button;
};

// The object as a control: false when it carries no control and no collider.
bool AsControl(eng::GameObject& object, SceneControl& out);

// Every control of the scene, shown or hidden, and every collider object under one of
// `colliderRoots` (object paths), in scene order: what a run must reach. Objects made at
// run time (clones) count when they exist at the time of the call.
std::vector<SceneControl> AllControls(const eng::Scene& scene,
                                      const std::vector<std::string>& colliderRoots);

// The controls and collider objects shown now (anywhere in the scene), in scene order.
void ShownControls(const eng::Scene& scene, std::vector<SceneControl>& out);

// The screen quad a finger aims at: a UI control's rectangle, a collider's box as the main
// camera shows it. False when it is nowhere on the screen.
bool ScreenQuadOf(const eng::Scene& scene, const SceneControl& control, eng::Vec2 corners[4]);

// The control a touch that hit `object` reaches: the nearest control at or above a UI
// object, or the collider object itself.
eng::GameObject* ControlObjectFor(eng::GameObject* object, bool isUi);

}  // namespace soak
