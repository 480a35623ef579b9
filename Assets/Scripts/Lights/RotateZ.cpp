#include "Assets/Scripts/Lights/RotateZ.h"

#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Core/TypeRegistry.h"

// Z is the first of the Euler rotations applied, so turning about the object's own z axis
// is adding to its z angle, whatever its x and y.
void RotateZ::Update() {
  eng::Transform& t = transform();
  eng::Vec3 euler = t.localEulerAngles();
  euler.z = eng::NormalizeDegrees(euler.z + rotateSpeed * eng::Time::deltaTime());
  t.SetLocalEulerAngles(euler);
}

RISEEYE_REGISTER(RotateZ) {
  type.Field("rotateSpeed", &RotateZ::rotateSpeed).Field("rotateInEditMode", &RotateZ::rotateInEditMode);
}
