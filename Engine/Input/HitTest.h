#pragma once
// What a finger at a screen point touches, found the way the eye sees it:
// 1. the UI of the canvases drawn over the world, topmost first by the draw order: an Image
//    whose raycastTarget is on, under a canvas whose GraphicRaycaster is on (a canvas whose
//    raycaster is off or missing lets touches through to what lies under it);
// 2. then the 2D colliders: a shown object's enabled BoxCollider2D (its size and offset in
//    the object's own space, so scale and turn apply) under the point as the main camera
//    maps it, while the scene's Physics2DRaycaster is on (with none at all the collider is
//    still found, and the press reports the missing raycaster); of several, the one whose
//    object draws topmost, then the one later in scene order;
// 3. then the UI of the canvases drawn behind the world, as in 1.
// Only what the draw list holds can be touched: hidden objects, disabled images and
// canvases that are off take nothing. Text is never a target.
#include "Engine/Core/Math.h"
#include "Engine/Render/DrawList.h"

namespace eng {

class Scene;
class GameObject;

struct PointerHit {
  GameObject* object = nullptr;  // the image's object or the collider's object; null: nothing
  bool isUi = false;
};

// `list` is the scene's draw list as it stands (BuildDrawList).
PointerHit HitTestAt(const Scene& scene, const DrawList& list, Vec2 screenPoint);

// The screen corners (top left, top right, bottom right, bottom left) of the place a touch
// finds an object by: a UI object's rectangle, else its BoxCollider2D's box as the main
// camera maps it. False with no collider or no main camera.
bool PlaceCornersOf(const Scene& scene, const GameObject& object, bool isUi, Vec2 corners[4]);

// A hit on `object` reaches `target` when it is the target or lies under it.
bool IsOrUnder(const GameObject* object, const GameObject& target);

}  // namespace eng
