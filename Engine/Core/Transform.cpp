/*
 * Derives world placement from local values by recursing through the parents, so a query costs
 * more the deeper the object sits. Setters convert world values into the parent's space.
 */
#include "Engine/Core/Transform.h"

#include "Engine/Core/GameObject.h"

namespace eng {

Transform* Transform::parent() const {
  GameObject* p = gameObject() ? gameObject()->parent() : nullptr;
  return p ? &p->transform() : nullptr;
}

Mat4 Transform::LocalMatrix() const {
  return Mat4::TRS(localPosition_, localRotation(), localScale_);
}

Mat4 Transform::WorldMatrix() const {
  const Transform* p = parent();
  // The local matrix applies first: under an unrotated, unscaled parent at x = 10, local x = 2
  // lands at 12.
  return p ? p->WorldMatrix() * LocalMatrix() : LocalMatrix();
}

Quat Transform::rotation() const {
  const Transform* p = parent();
  return p ? p->rotation() * localRotation() : localRotation();
}

void Transform::SetPosition(const Vec3& world) {
  const Transform* p = parent();
  localPosition_ = p ? p->WorldMatrix().AffineInverse().TransformPoint(world) : world;
}

void Transform::SetEulerAngles(const Vec3& worldDegrees) {
  const Transform* p = parent();
  if (!p) {
    localEuler_ = worldDegrees;
    return;
  }
  // Undoes the parent's rotation. ToEuler returns angles in [0, 360), whereas a root keeps -90 as
  // given.
  localEuler_ = (p->rotation().Inverse() * Quat::FromEuler(worldDegrees)).ToEuler();
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
  return WorldMatrix().AffineInverse().TransformPoint(world);
}

}  // namespace eng
