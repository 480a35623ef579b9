#include "Assets/Scripts/Device/Character.h"

#include "Assets/Scripts/Shared/Services.h"
#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Tween.h"
#include "Engine/Core/TypeRegistry.h"

namespace {
VessaRiseEye* Device() { return VessaRiseEye::instance.get(); }

Character* CurrentFigure() {
  VessaRiseEye* device = Device();
  return device ? device->curChar.get() : nullptr;
}
}  // namespace

Character* Character::PreviousFigure() const {
  Character* current = CurrentFigure();
  // A figure that is already current has nothing to take over from: replacing "the current
  // figure" would destroy itself.
  return current == this ? nullptr : current;
}

void Character::TakeOver() {
  VessaRiseEye* device = Device();
  if (!device) return;
  if (PreviousFigure()) device->DestroyCurChar();
  device->curChar = this;
}

void Character::SetHenshinTrue() {
  if (VessaRiseEye* device = Device()) device->isHenshining = true;
}

void Character::SetHenshinFalse() {
  // Only the figure that has become current may end the transformation; a figure that is
  // still fading in (or one the card wall spawned) must leave the lock alone.
  VessaRiseEye* device = Device();
  if (device && device->curChar.get() == this) device->isHenshining = false;
}

void Character::FadeOut(Character& figure) {
  if (eng::SpriteRenderer* sprite = figure.spriteRenderer.get())
    eng::FadeAlpha(*sprite, 0, kFadeSeconds);
}

void Character::ChangeChar() {
  if (Character* previous = PreviousFigure()) {
    services::SetShown(previous->kaeloArmor, false);
    FadeOut(*previous);
  }
  eng::SpriteRenderer* sprite = spriteRenderer.get();
  if (!sprite) {
    // Without a sprite there is no fade whose end would make this figure current, and the
    // device would stay locked: take over at once instead.
    eng::Log::Warning(
        "[Character] spriteRenderer is not set: the figure takes over without a fade.", this);
    TakeOver();
    return;
  }
  eng::Ref<Character> self(this);
  eng::FadeAlpha(*sprite, 1, kFadeSeconds, [self] {
    if (Character* figure = self.get()) figure->TakeOver();
  });
  sprite->SetEnabled(true);
}

void Character::ChangeCharFast() {
  TakeOver();
  SetSpriteEnabled(true);
}

void Character::SetNewChar() {
  if (Character* current = CurrentFigure()) FadeOut(*current);
}

void Character::SetSpriteEnabled(bool enabled) {
  if (eng::SpriteRenderer* sprite = spriteRenderer.get()) sprite->SetEnabled(enabled);
}

void Character::SetSpriteTure() { SetSpriteEnabled(true); }
void Character::SetSpriteFalse() { SetSpriteEnabled(false); }

void Character::SetMaskOf(Character* figure, eng::MaskInteraction mask) {
  if (!figure) return;
  if (eng::SpriteRenderer* sprite = figure->spriteRenderer.get()) sprite->SetMaskInteraction(mask);
}

void Character::SetMask(eng::MaskInteraction mask) { SetMaskOf(this, mask); }

void Character::SetCurCharMaskOut() {
  SetMaskOf(CurrentFigure(), eng::MaskInteraction::VisibleOutsideMask);
}
void Character::SetCurCharMaskIn() {
  SetMaskOf(CurrentFigure(), eng::MaskInteraction::VisibleInsideMask);
}
void Character::SetNewCharMaskIn() { SetMask(eng::MaskInteraction::VisibleInsideMask); }
void Character::SetNewCharNoMask() { SetMask(eng::MaskInteraction::None); }

void Character::ShiningCurChar() {
  if (Character* current = CurrentFigure()) services::SetShown(current->shining, true);
}

namespace {
void HideCapeOf(const Character& figure) {
  if (eng::Animator* cape = figure.kaeloCape.get()) cape->gameObject()->SetActive(false);
}

bool CapeWorn() {
  VessaRiseEye* device = Device();
  return device && device->isCape;
}
}  // namespace

void Character::checkCape() {
  Character* current = CurrentFigure();
  if (!current || !CapeWorn()) return;
  HideCapeOf(*current);
  services::SetTrigger(kaeloCape, "default");
}

void Character::ShowCape() {
  if (!CapeWorn()) return;
  services::SetTrigger(kaeloCape, "app");
  if (Character* previous = PreviousFigure()) HideCapeOf(*previous);
}

void Character::ChangeCape() {
  VessaRiseEye* device = Device();
  if (!device) return;
  services::SetTrigger(kaeloCape, device->isCape ? "disapp" : "app");
  services::PlaySound("Audio/tuo");
  device->isCape = !device->isCape;
}

void Character::PlayPeliosSound() { services::PlaySound("Audio/Pelioscap2"); }
void Character::ToShake() { services::Shake(0.1f, 0.1f); }
void Character::ToShake2s() { services::Shake(0.2f, 2); }
void Character::ToShake4s() { services::Shake(0.1f, 4); }

void Character::FallDown() {
  VessaRiseEye* device = Device();
  if (device && !services::IsShown(device->dfall)) services::SetShown(device->dfall, true);
}

RISEEYE_REGISTER(Character) {
  type.Field("spriteRenderer", &Character::spriteRenderer)
      .Field("animator", &Character::animator)
      .Field("kaeloArmor", &Character::kaeloArmor)
      .Field("shining", &Character::shining)
      .Field("kaeloCape", &Character::kaeloCape)
      .Operation("SetHenshinTrue", &Character::SetHenshinTrue)
      .Operation("SetHenshinFalse", &Character::SetHenshinFalse)
      .Operation("ChangeChar", &Character::ChangeChar)
      .Operation("ChangeCharFast", &Character::ChangeCharFast)
      .Operation("SetNewChar", &Character::SetNewChar)
      .Operation("SetSpriteTure", &Character::SetSpriteTure)
      .Operation("SetSpriteFalse", &Character::SetSpriteFalse)
      .Operation("SetCurCharMaskOut", &Character::SetCurCharMaskOut)
      .Operation("SetCurCharMaskIn", &Character::SetCurCharMaskIn)
      .Operation("SetNewCharMaskIn", &Character::SetNewCharMaskIn)
      .Operation("SetNewCharNoMask", &Character::SetNewCharNoMask)
      .Operation("ShiningCurChar", &Character::ShiningCurChar)
      .Operation("checkCape", &Character::checkCape)
      .Operation("ShowCape", &Character::ShowCape)
      .Operation("ChangeCape", &Character::ChangeCape)
      .Operation("PlayPeliosSound", &Character::PlayPeliosSound)
      .Operation("ToShake", &Character::ToShake)
      .Operation("ToShake2s", &Character::ToShake2s)
      .Operation("ToShake4s", &Character::ToShake4s)
      .Operation("FallDown", &Character::FallDown);
}
