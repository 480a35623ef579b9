#include "Assets/Scripts/Wall/SkillButton.h"

#include "Assets/Scripts/Shared/Services.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"

namespace {
// Clones carry this in their names; the video is named after the skill itself.
constexpr std::string_view kCloneSuffix = "(Clone)";

std::string WithoutCloneSuffix(std::string name) {
  for (size_t at = name.find(kCloneSuffix); at != std::string::npos; at = name.find(kCloneSuffix, at))
    name.erase(at, kCloneSuffix.size());
  return name;
}
}  // namespace

void SkillButton::OnDisable() {
  eng::GameObject* own = gameObject();
  if (eng::Scene* s = own ? own->scene() : nullptr) s->Destroy(own);
}

void SkillButton::ClickSkill() {
  Skillname = WithoutCloneSuffix(gameObject()->name());
  if (!isRandomSkill) {
    services::PlayVideo(Skillname);
    return;
  }
  const int pick = eng::SceneRandom().Range(0, 2);
  eng::Log::Info(std::to_string(pick), this);
  services::PlayVideo(pick == 1 ? Skillname + "s" : Skillname);
}

RISEEYE_REGISTER(SkillButton) {
  type.Field("Skillname", &SkillButton::Skillname)
      .Field("isRandomSkill", &SkillButton::isRandomSkill)
      .Operation("ClickSkill", &SkillButton::ClickSkill);
}
