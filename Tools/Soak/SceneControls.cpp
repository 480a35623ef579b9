/*
 * Classifies scene objects by the components they carry and finds where they show on the screen.
 * Both listings share one depth-first walk: one takes in hidden objects but keeps only colliders
 * under the given roots, the other skips inactive branches and takes every collider. The entries
 * hold bare object pointers, so they must be used while those objects live.
 */
#include "Tools/Soak/SceneControls.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Transform.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Render/CameraView.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/RectTransform.h"

namespace soak {

namespace {

// Component order decides: a live BoxCollider2D listed before a live Button makes the object a
// Collider, the other way round a Button. `kind` is written only when the result is true.
bool KindOf(const eng::GameObject& object, ControlKind& kind) {
  for (const auto& c : object.components()) {
    if (!c->IsAlive()) continue;
    if (dynamic_cast<const eng::Button*>(c.get()))
      kind = ControlKind::Button;
    else if (dynamic_cast<const eng::Toggle*>(c.get()))
      kind = ControlKind::Toggle;
    else if (dynamic_cast<const eng::Slider*>(c.get()))
      kind = ControlKind::Slider;
    else if (dynamic_cast<const eng::BoxCollider2D*>(c.get()))
      kind = ControlKind::Collider;
    else
      continue;
    return true;
  }
  return false;
}

// A root counts as under itself. With no roots nothing does, and AllControls then lists no
// colliders.
bool Under(const eng::GameObject& object, const std::vector<const eng::GameObject*>& roots) {
  for (const eng::GameObject* o = &object; o; o = o->parent())
    for (const eng::GameObject* root : roots)
      if (o == root) return true;
  return false;
}

// Depth first, an object before its children: the scene order.
template <typename Visit>
void Walk(const eng::GameObject& object, bool shownOnly, const Visit& visit) {
  // Returning here drops the whole branch, so activeSelf is enough: a shown-only walk never gets
  // below an inactive ancestor.
  if (!object.IsAlive() || (shownOnly && !object.activeSelf())) return;
  visit(object);
  for (const auto& child : object.children()) Walk(*child, shownOnly, visit);
}

}  // namespace

bool AsControl(eng::GameObject& object, SceneControl& out) {
  if (!KindOf(object, out.kind)) return false;
  out.object = &object;
  return true;
}

const char* ControlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Button: return "button";
    case ControlKind::Toggle: return "toggle";
    case ControlKind::Slider: return "slider";
    case ControlKind::Collider: return "collider";
  }
  return "control";
}

std::vector<SceneControl> AllControls(const eng::Scene& scene,
                                      const std::vector<std::string>& colliderRoots) {
  std::vector<const eng::GameObject*> roots;
  for (const std::string& path : colliderRoots)
    if (const eng::GameObject* root = scene.FindPath(path)) roots.push_back(root);
  std::vector<SceneControl> out;
  for (const auto& root : scene.roots())
    Walk(*root, false, [&](const eng::GameObject& o) {
      ControlKind kind;
      // `kind` has no value until KindOf succeeds, so that test must come first.
      if (!KindOf(o, kind) || (kind == ControlKind::Collider && !Under(o, roots))) return;
      out.push_back({const_cast<eng::GameObject*>(&o), kind});
    });
  return out;
}

void ShownControls(const eng::Scene& scene, std::vector<SceneControl>& out) {
  out.clear();
  for (const auto& root : scene.roots())
    Walk(*root, true, [&](const eng::GameObject& o) {
      ControlKind kind;
      if (KindOf(o, kind)) out.push_back({const_cast<eng::GameObject*>(&o), kind});
    });
}

bool ScreenQuadOf(const eng::Scene& scene, const SceneControl& control, eng::Vec2 corners[4]) {
  const eng::GameObject& object = *control.object;
  if (control.kind != ControlKind::Collider)
    return eng::ScreenCornersOf(object, scene.screen(), corners);
  const auto* box = object.GetComponent<eng::BoxCollider2D>();
  const eng::Camera* camera = eng::Camera::MainOf(scene);
  if (!box || !camera) return false;
  const eng::CameraView view = eng::ViewOf(*camera, scene.screen());
  const eng::Mat4 world = object.transform().WorldMatrix();
  // The box is centred on its offset: size 2 by 1 at offset (0.5, 0) spans x -0.5 to 1.5 and y
  // -0.5 to 0.5 before the world transform.
  const float hx = box->size.x / 2, hy = box->size.y / 2;
  const eng::Vec2 local[4] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}};
  for (int i = 0; i < 4; ++i)
    corners[i] = eng::WorldToScreen(
        view, world.TransformPoint({box->offset.x + local[i].x, box->offset.y + local[i].y, 0}));
  return true;
}

eng::GameObject* ControlObjectFor(eng::GameObject* object, bool isUi) {
  if (!isUi) return object;
  for (eng::GameObject* o = object; o; o = o->parent()) {
    // Selectable is tested before Canvas, so a control on the canvas object itself is still found.
    // The climb ends at the nearest canvas.
    if (o->GetComponent<eng::Selectable>()) return o;
    if (o->GetComponent<eng::Canvas>()) return nullptr;
  }
  return nullptr;
}

}  // namespace soak
