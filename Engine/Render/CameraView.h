#pragma once
// What the world camera shows on a given screen, and the mapping between world and screen.
//
// The fit rule: a camera's orthographic size is the half-height of its view on a screen of
// the reference aspect 9:16. On any screen the view holds the whole reference rectangle
// (half-width size * 9/16, half-height size) centred on the camera and grows in one
// direction only to fill the rest: a taller phone sees more height, a wider screen (a
// tablet) sees more width. Pixels per world unit are therefore
//   min(width / (2 * size * 9/16), height / (2 * size)).
// So what the scene places inside the reference rectangle is on every portrait screen, and
// a world unit is the same fraction of the screen's width on every phone.
//
// Screen coordinates are pixels, origin at the top-left corner, y down. The view is
// orthographic: a world point's place on the screen does not depend on its depth, and the
// camera's rotation (the fusion pose rolls it about z) turns the picture about the centre.
#include "Engine/Core/Math.h"
#include "Engine/Core/Screen.h"

namespace eng {

class Camera;

// Width over height of the screen the scene is authored for.
inline constexpr float kReferenceAspect = 9.0f / 16.0f;

struct CameraView {
  Vec3 position;                 // the camera's world position
  Quat rotation;                 // its world rotation
  float rollDegrees = 0;         // its turn about z, in [0, 360)
  Vec2 halfExtents{5.625f, 10};  // half the width and height of the view, world units
  int screenWidth = 1080, screenHeight = 1920;  // pixels
  float pixelsPerUnit = 96;
};

// The view of `camera` on `screen` by the fit rule. Every camera is drawn orthographic; one
// whose size is not a positive number is viewed at the default size 5, and a screen without
// a positive size as 1 x 1 pixel.
CameraView ViewOf(const Camera& camera, const ScreenInfo& screen);
// The fit rule alone, for a camera at `position` turned by `rotation`.
CameraView ViewAt(const Vec3& position, const Quat& rotation, float orthographicSize,
                  const ScreenInfo& screen);

Vec2 WorldToScreen(const CameraView& view, const Vec3& world);
// The point of the z = 0 plane under a screen position. A camera turned so far that its
// view never meets the plane gives the point on its own plane instead.
Vec3 ScreenToWorld(const CameraView& view, Vec2 screen);

}  // namespace eng
