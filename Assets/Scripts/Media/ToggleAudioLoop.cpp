#include "Assets/Scripts/Media/ToggleAudioLoop.h"

#include <variant>

#include "Engine/Core/Application.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Storage/KeyValueStore.h"

void ToggleAudioLoop::Start() {
  eng::Toggle* toggle = loopToggle.get();
  if (!toggle) return;
  RestoreState(*toggle);
  // Listening only from here on, so that restoring neither stores nor touches the channel.
  const eng::Ref<ToggleAudioLoop> self(this);
  listenerId_ = toggle->onValueChanged.AddListener([self](const eng::Value& value) {
    ToggleAudioLoop* loop = self.get();
    const bool* isOn = std::get_if<bool>(&value);
    if (loop && isOn) loop->OnToggleChanged(*isOn);
  });
}

void ToggleAudioLoop::OnDestroy() {
  if (eng::Toggle* toggle = loopToggle.get()) toggle->onValueChanged.RemoveListener(listenerId_);
}

void ToggleAudioLoop::OnToggleChanged(bool isOn) {
  if (eng::AudioSource* channel = audioSource.get()) channel->SetLoop(isOn);
  eng::KeyValueStore* prefs = eng::Prefs();
  if (!prefs) return;
  prefs->SetInt(loopToggleKey, isOn ? 1 : 0);
  prefs->Save();
}

// A stored choice wins over the scene; without one the toggle shows the channel's own setting.
void ToggleAudioLoop::RestoreState(eng::Toggle& toggle) {
  eng::AudioSource* channel = audioSource.get();
  const eng::KeyValueStore* prefs = eng::Prefs();
  if (prefs && prefs->HasKey(loopToggleKey)) {
    const bool on = prefs->GetInt(loopToggleKey) == 1;
    toggle.SetIsOnWithoutNotify(on);
    if (channel) channel->SetLoop(on);
  } else if (channel) {
    toggle.SetIsOnWithoutNotify(channel->loop());
  }
}

RISEEYE_REGISTER(ToggleAudioLoop) {
  type.Field("loopToggle", &ToggleAudioLoop::loopToggle)
      .Field("audioSource", &ToggleAudioLoop::audioSource)
      .Field("loopToggleKey", &ToggleAudioLoop::loopToggleKey)
      .Operation("OnToggleChanged", &ToggleAudioLoop::OnToggleChanged);
}
