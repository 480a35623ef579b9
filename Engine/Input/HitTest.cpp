/*
 * Finds what a screen point touches by walking the draw list backwards for images and the scene
 * tree for box colliders. HitTestAt asks three sources in turn and stops at the first that
 * answers: UI over the world, colliders, UI behind the world. The colliders lie in the world, so
 * the point goes through the main camera's view first; PlaceCornersOf makes the opposite trip,
 * from a box to its screen corners. Nothing is kept between calls, so an answer is only as fresh
 * as the draw list passed in.
 */
#include "Engine/Input/HitTest.h"

#include <tuple>

#include "Engine/Core/Scene.h"
#include "Engine/Core/Transform.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Render/CameraView.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"

namespace eng {

namespace {

enum class Band { OverWorld, BehindWorld };

// Each failed test lets the touch fall through to the next item down, so an image without a canvas
// or a raycaster never blocks what it covers.
bool TakesTouches(const DrawItem& item, const Scene& scene, Vec2 point) {
  if (item.kind != DrawKind::Image || !item.object) return false;
  const auto* image = dynamic_cast<const Image*>(item.component);
  if (!image || !image->raycastTarget) return false;
  const Canvas* canvas = Canvas::Of(item.object);
  const GraphicRaycaster* raycaster = canvas ? canvas->raycaster() : nullptr;
  if (!raycaster || !raycaster->isActiveAndEnabled()) return false;
  return ScreenPointInside(*item.object, scene.screen(), point);
}

// The list runs back to front, so the reverse walk meets the topmost image first. Items of
// canvasOrder 0, the world itself, belong to neither band.
GameObject* UiAt(const Scene& scene, const DrawList& list, Vec2 point, Band band) {
  for (auto it = list.items.rbegin(); it != list.items.rend(); ++it) {
    const bool inBand = band == Band::OverWorld ? it->canvasOrder > 0 : it->canvasOrder < 0;
    // The list only reads the scene; the object is the scene's own, and a touch acts on it.
    if (inBand && TakesTouches(*it, scene, point)) return const_cast<GameObject*>(it->object);
  }
  return nullptr;
}

bool ColliderHolds(const BoxCollider2D& box, const Mat4& world, const Vec3& worldPoint) {
  const Vec3 local = world.AffineInverse().TransformPoint(worldPoint);
  const float halfX = box.size.x / 2, halfY = box.size.y / 2;
  return local.x >= box.offset.x - halfX && local.x < box.offset.x + halfX &&
         local.y >= box.offset.y - halfY && local.y < box.offset.y + halfY;
}

// The colliders under a world point; keeps the one drawn topmost (the last item of its
// object in the list), then the later in scene order.
class ColliderSearch {
 public:
  ColliderSearch(const DrawList& list, const Vec3& worldPoint) : list_(list), point_(worldPoint) {}

  // A hidden or destroyed object ends the walk for its whole subtree.
  void Visit(GameObject& object, const Mat4& parentWorld) {
    if (!object.IsAlive() || !object.activeSelf()) return;
    const Mat4 world = parentWorld * object.transform().LocalMatrix();
    for (const auto& c : object.components()) {
      auto* box = dynamic_cast<const BoxCollider2D*>(c.get());
      if (!box || !box->IsAlive() || !box->enabled() || !ColliderHolds(*box, world, point_))
        continue;
      const int drawn = TopmostItemOf(object);
      // Draw position decides before scene order: item 7 at sequence 2 beats item 5 at sequence 9.
      // Two objects that draw nothing both have -1, so the later one wins.
      if (!found_ || std::tie(drawn, sequence_) >= std::tie(foundDrawn_, foundSequence_)) {
        found_ = &object;
        foundDrawn_ = drawn;
        foundSequence_ = sequence_;
      }
      // One box under the point is enough; a second on the same object could not change the rank.
      break;
    }
    // Counted for every shown object, with or without a collider, and parents before their
    // children.
    ++sequence_;
    for (const auto& child : object.children()) Visit(*child, world);
  }
  GameObject* found() const { return found_; }

 private:
  int TopmostItemOf(const GameObject& object) const {
    for (int i = static_cast<int>(list_.items.size()) - 1; i >= 0; --i)
      if (list_.items[static_cast<size_t>(i)].object == &object) return i;
    return -1;
  }

  const DrawList& list_;
  Vec3 point_;
  int sequence_ = 0;
  GameObject* found_ = nullptr;
  int foundDrawn_ = -1, foundSequence_ = -1;
};

GameObject* ColliderAt(const Scene& scene, const DrawList& list, Vec2 point) {
  if (ColliderRaycasterState(scene) == RaycasterState::Off) return nullptr;
  const Camera* camera = Camera::MainOf(scene);
  if (!camera) return nullptr;
  const Vec3 world = ScreenToWorld(ViewOf(*camera, scene.screen()), point);
  ColliderSearch search(list, world);
  for (const auto& root : scene.roots()) search.Visit(*root, Mat4{});
  return search.found();
}

}  // namespace

PointerHit HitTestAt(const Scene& scene, const DrawList& list, Vec2 point) {
  if (GameObject* ui = UiAt(scene, list, point, Band::OverWorld)) return {ui, true};
  if (GameObject* collider = ColliderAt(scene, list, point)) return {collider, false};
  if (GameObject* ui = UiAt(scene, list, point, Band::BehindWorld)) return {ui, true};
  return {};
}

bool PlaceCornersOf(const Scene& scene, const GameObject& object, bool isUi, Vec2 corners[4]) {
  if (isUi) return ScreenCornersOf(object, scene.screen(), corners);
  const auto* box = object.GetComponent<BoxCollider2D>();
  const Camera* camera = Camera::MainOf(scene);
  if (!box || !camera) return false;
  const CameraView view = ViewOf(*camera, scene.screen());
  const Mat4 world = object.transform().WorldMatrix();
  const float hx = box->size.x / 2, hy = box->size.y / 2;
  // World y points up, so +hy is the top edge; the order matches the corners the header promises.
  const Vec2 local[4] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}};
  for (int i = 0; i < 4; ++i) {
    corners[i] = WorldToScreen(
        view, world.TransformPoint({box->offset.x + local[i].x, box->offset.y + local[i].y, 0}));
  }
  return true;
}

bool IsOrUnder(const GameObject* object, const GameObject& target) {
  for (; object; object = object->parent())
    if (object == &target) return true;
  return false;
}

}  // namespace eng
