#include "Assets/Scripts/Wall/Partner.h"

#include "Assets/Scripts/Wall/Services.h"
#include "Engine/Scene/TypeRegistry.h"

void Partner::PlaySkill() {
  const std::string key = gameObject()->name();
  if (wall_services::VideoMode() && haveVideo) {
    wall_services::PlayVideo(key + "Skill");
    return;
  }
  wall_services::PlaySound("Audio/Skill/" + key + "Skill");
}

RISEEYE_REGISTER(Partner) {
  type.Field("haveVideo", &Partner::haveVideo).Operation("PlaySkill", &Partner::PlaySkill);
}
