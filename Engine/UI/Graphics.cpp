#include "Engine/UI/Graphics.h"

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Trace.h"

namespace eng {

void TextBase::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  // Templates and trees still being built are not part of what the user sees.
  GameObject* owner = gameObject();
  if (Trace::Enabled() && owner && !owner->isTemplate())
    Trace::Emit("text", {{"object", owner->Path()}, {"value", text_}});
}

}  // namespace eng
