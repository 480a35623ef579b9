#include "Engine/Session/EngineTypes.h"

#include "Engine/Anim/Animator.h"
#include "Engine/Core/Transform.h"
#include "Engine/Input/Accessible.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Input/KeyBinding.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/UI/UiTypes.h"
#include "Engine/Video/MediaSystem.h"

namespace eng {

namespace {
void RegisterCoreTypes() {
  TypeRegistrar<Transform>("Transform", [](TypeBuilder<Transform>& type) {
    type.Property("localPosition", &Transform::localPosition, &Transform::SetLocalPosition)
        .Property("localEulerAngles", &Transform::localEulerAngles, &Transform::SetLocalEulerAngles)
        .Property("localScale", &Transform::localScale, &Transform::SetLocalScale)
        .Property("position", &Transform::position, &Transform::SetPosition)
        .Property("eulerAngles", &Transform::eulerAngles, &Transform::SetEulerAngles);
  });
}
}  // namespace

// Every engine module's component types, in one list: the engine is a static library, so
// registration from static initialisers in its units would be dropped by the linker.
void RegisterEngineTypes() {
  static bool added = false;
  if (added) return;
  added = true;
  RegisterCoreTypes();
  RegisterAnimTypes();
  RegisterRenderTypes();
  RegisterMediaTypes();
  RegisterUITypes();
  RegisterInputTypes();
  RegisterAccessibleTypes();
  RegisterKeyTypes();
}

}  // namespace eng
