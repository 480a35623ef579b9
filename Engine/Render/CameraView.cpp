#include "Engine/Render/CameraView.h"

#include <algorithm>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"

namespace eng {

namespace {
constexpr float kDefaultSize = 5;

bool IsPositive(float v) { return v > 0 && std::isfinite(v); }
}  // namespace

CameraView ViewAt(const Vec3& position, const Quat& rotation, float orthographicSize,
                  const ScreenInfo& screen) {
  CameraView view;
  view.position = position;
  view.rotation = rotation;
  view.rollDegrees = rotation.ToEuler().z;
  view.screenWidth = std::max(screen.width, 1);
  view.screenHeight = std::max(screen.height, 1);
  const float size = IsPositive(orthographicSize) ? orthographicSize : kDefaultSize;
  const float w = static_cast<float>(view.screenWidth);
  const float h = static_cast<float>(view.screenHeight);
  view.pixelsPerUnit = std::min(w / (2 * size * kReferenceAspect), h / (2 * size));
  view.halfExtents = {w / 2 / view.pixelsPerUnit, h / 2 / view.pixelsPerUnit};
  return view;
}

CameraView ViewOf(const Camera& camera, const ScreenInfo& screen) {
  if (!camera.gameObject()) return ViewAt({}, {}, camera.orthographicSize(), screen);
  const Transform& placement = camera.transform();
  return ViewAt(placement.position(), placement.rotation(), camera.orthographicSize(), screen);
}

Vec2 WorldToScreen(const CameraView& view, const Vec3& world) {
  const Vec3 local = view.rotation.Inverse().Rotate(world - view.position);
  return {view.screenWidth / 2.0f + local.x * view.pixelsPerUnit,
          view.screenHeight / 2.0f - local.y * view.pixelsPerUnit};
}

Vec3 ScreenToWorld(const CameraView& view, Vec2 screen) {
  const Vec3 onCameraPlane{(screen.x - view.screenWidth / 2.0f) / view.pixelsPerUnit,
                           (view.screenHeight / 2.0f - screen.y) / view.pixelsPerUnit, 0};
  const Vec3 start = view.position + view.rotation.Rotate(onCameraPlane);
  const Vec3 ahead = view.rotation.Rotate({0, 0, 1});
  // Along the view direction to z = 0; a view parallel to the plane never gets there.
  if (std::fabs(ahead.z) < 1e-4f) return start;
  return start + ahead * (-start.z / ahead.z);
}

}  // namespace eng
