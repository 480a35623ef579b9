#pragma once
// Placement of a scene object: local position, Euler rotation in degrees (applied about z,
// then x, then y) and local scale; world values derive from the parent chain.
#include "Engine/Core/Component.h"
#include "Engine/Core/Math.h"

namespace eng {

class Transform : public ComponentOf<Transform> {
 public:
  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(const Vec3& p) { localPosition_ = p; }
  Vec3 localEulerAngles() const { return localEuler_; }
  void SetLocalEulerAngles(const Vec3& e) { localEuler_ = e; }
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(const Vec3& s) { localScale_ = s; }

  Mat4 LocalMatrix() const;
  Mat4 WorldMatrix() const;
  Quat localRotation() const { return Quat::FromEuler(localEuler_); }
  Quat rotation() const;

  Vec3 position() const { return WorldMatrix().Translation(); }
  void SetPosition(const Vec3& world);
  // World rotation as Euler angles in degrees, each in [0, 360).
  Vec3 eulerAngles() const { return rotation().ToEuler(); }
  void SetEulerAngles(const Vec3& worldDegrees);
  // World position expressed in this transform's local space.
  Vec3 InverseTransformPoint(const Vec3& world) const;

  Transform* parent() const;
  bool CanBeDisabled() const override { return false; }

 private:
  Vec3 localPosition_{};
  Vec3 localEuler_{};
  Vec3 localScale_{1, 1, 1};
};

}  // namespace eng
