#include "Engine/UI/Graphics.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/Transform.h"

namespace eng {

void TextBase::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  // Templates and trees still being built are not part of what the user sees.
  GameObject* owner = gameObject();
  if (Trace::Enabled() && owner && !owner->isTemplate())
    Trace::Emit("text", {{"object", owner->Path()}, {"value", text_}});
}

bool WorldCornersOf(const TextMesh& text, Vec3 out[4]) {
  const GameObject* owner = text.gameObject();
  if (!owner || !out) return false;
  const Mat4 world = owner->transform().WorldMatrix();
  const float left = -text.anchor.x * text.size.x, right = left + text.size.x;
  const float bottom = -text.anchor.y * text.size.y, top = bottom + text.size.y;
  const Vec3 local[4] = {{left, top, 0}, {right, top, 0}, {right, bottom, 0}, {left, bottom, 0}};
  for (int i = 0; i < 4; ++i) out[i] = world.TransformPoint(local[i]);
  return true;
}

}  // namespace eng
