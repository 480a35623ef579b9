#include "Assets/Scripts/Wall/Partner.h"

#include "Assets/Scripts/Shared/Services.h"
#include "Engine/Core/TypeRegistry.h"

void Partner::PlaySkill() {
  const std::string key = gameObject()->name();
  if (services::VideoMode() && haveVideo) {
    services::PlayVideo(key + "Skill");
    return;
  }
  services::PlaySound("Audio/Skill/" + key + "Skill");
}

RISEEYE_REGISTER(Partner) {
  type.Field("haveVideo", &Partner::haveVideo).Operation("PlaySkill", &Partner::PlaySkill);
}
