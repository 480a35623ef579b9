#include "Assets/Scripts/Media/BgmPanel.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"

void BgmPanel::Awake() { instance = this; }

void BgmPanel::Start() {
  isPlayBgm = false;
  eng::GameObject* button = PlayButton.get();
  playImage = button ? button->GetComponent<eng::Image>() : nullptr;
}

void BgmPanel::ChangeBgm(const eng::AudioClipPtr& audioClip) {
  if (eng::AudioSource* music = bgmSource.get()) music->SetClip(audioClip);
  haveChanged = true;
  if (isPlayBgm) PlayPanelBgm();
}

void BgmPanel::PlayOrPause() {
  if (isPlayBgm)
    PausePanelBgm();
  else if (!isPausing || haveChanged)
    PlayPanelBgm();
  else
    UnPausePanelBgm();
}

void BgmPanel::KeepPlayOrPause() {
  if (isPlayBgm && haveChanged) PlayPanelBgm();
}

void BgmPanel::PlayPanelBgm() {
  eng::AudioSource* music = bgmSource.get();
  // Claiming to play with nothing to play would leave the icon and the state lying.
  if (!music || !music->clip()) {
    eng::Log::Warning("[BgmPanel] 音乐通道没有音频，无法播放。", this);
    return;
  }
  const std::string name = ClipName();
  if (name == lastAudioName && isPlayBgm) return;
  isPlayBgm = true;
  haveChanged = false;
  music->Play();
  lastAudioName = name;
  SetIcon(kPauseIcon);
}

void BgmPanel::PausePanelBgm() {
  isPlayBgm = false;
  isPausing = true;
  if (eng::AudioSource* music = bgmSource.get()) music->Pause();
  SetIcon(kPlayIcon);
}

void BgmPanel::UnPausePanelBgm() {
  if (eng::AudioSource* music = bgmSource.get()) music->UnPause();
  isPlayBgm = true;
  SetIcon(kPauseIcon);
}

void BgmPanel::SetBgmTime(float time) {
  eng::AudioSource* music = bgmSource.get();
  if (!music || !isPlayBgm) return;
  const double length = music->clip() ? music->clip()->length : 0;
  if (time >= 0 && time <= length)
    music->SetTime(time);
  else
    eng::Log::Warning("指定的时间超出音频长度范围！", this);
}

std::string BgmPanel::ClipName() const {
  const eng::AudioSource* music = bgmSource.get();
  return music && music->clip() ? music->clip()->name : std::string();
}

void BgmPanel::SetIcon(const char* path) {
  eng::Image* icon = playImage.get();
  eng::ResourceStore* store = eng::Resources();
  if (icon && store) icon->sprite = store->LoadSprite(path);
}

RISEEYE_REGISTER(BgmPanel) {
  type.Instance(&BgmPanel::instance)
      .Field("PlayButton", &BgmPanel::PlayButton)
      .Field("isPlayBgm", &BgmPanel::isPlayBgm)
      .Field("isPausing", &BgmPanel::isPausing)
      .Field("haveChanged", &BgmPanel::haveChanged)
      .Field("playImage", &BgmPanel::playImage)
      .Field("bgmSource", &BgmPanel::bgmSource)
      .Field("lastAudioName", &BgmPanel::lastAudioName)
      .Operation("PlayOrPause", &BgmPanel::PlayOrPause)
      .Operation("KeepPlayOrPause", &BgmPanel::KeepPlayOrPause)
      .Operation("PlayPanelBgm", &BgmPanel::PlayPanelBgm)
      .Operation("PausePanelBgm", &BgmPanel::PausePanelBgm)
      .Operation("UnPausePanelBgm", &BgmPanel::UnPausePanelBgm)
      .Operation("SetBgmTime", &BgmPanel::SetBgmTime);
}
