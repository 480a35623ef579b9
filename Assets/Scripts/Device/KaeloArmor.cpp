#include "Assets/Scripts/Device/KaeloArmor.h"

#include "Assets/Scripts/Shared/Services.h"
#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Engine/Core/TypeRegistry.h"

namespace {
// The armor forms whose transformation video already carries the armor's sound.
bool VideoCarriesArmorSound(const VessaRiseEye& device) {
  const std::string& key = device.Trans;
  return device.VideoMode() && (key == "Kaelousy" || key == "Kaelousyy" || key == "Kaelou");
}
}  // namespace

void KaeloArmor::OnEnable() { services::SetTrigger(animator, trigger); }

void KaeloArmor::PlayKaeloArmor() {
  const VessaRiseEye* device = VessaRiseEye::instance.get();
  if (device && VideoCarriesArmorSound(*device)) return;
  services::PlaySound("Audio/KaeloArmor");
}

void KaeloArmor::SetHenshinTrue() {
  if (VessaRiseEye* device = VessaRiseEye::instance.get()) device->isHenshining = true;
}

void KaeloArmor::SetHenshinFalse() {
  if (VessaRiseEye* device = VessaRiseEye::instance.get()) device->isHenshining = false;
}

RISEEYE_REGISTER(KaeloArmor) {
  type.Field("animator", &KaeloArmor::animator)
      .Field("trigger", &KaeloArmor::trigger)
      .Operation("PlayKaeloArmor", &KaeloArmor::PlayKaeloArmor)
      .Operation("SetHenshinTrue", &KaeloArmor::SetHenshinTrue)
      .Operation("SetHenshinFalse", &KaeloArmor::SetHenshinFalse);
}
