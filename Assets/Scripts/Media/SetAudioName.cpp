#include "Assets/Scripts/Media/SetAudioName.h"

#include "Assets/Scripts/Media/BgmPanel.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/Core/TypeRegistry.h"

void SetAudioName::Start() {
  text = gameObject()->GetComponentInChildren<eng::Text>(true);
  eng::Text* label = text.get();
  if (label && audioClip) label->SetText(audioClip->name);
}

void SetAudioName::ToChangeBgm() {
  if (BgmPanel* panel = BgmPanel::instance.get()) panel->ChangeBgm(audioClip);
}

RISEEYE_REGISTER(SetAudioName) {
  type.Field("audioClip", &SetAudioName::audioClip)
      .Field("text", &SetAudioName::text)
      .Operation("ToChangeBgm", &SetAudioName::ToChangeBgm);
}
