#include "Assets/Scripts/Settings/ToggleSaver.h"

#include "Assets/Scripts/Settings/WidgetListener.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Storage/KeyValueStore.h"

namespace {
const char* StateText(bool isOn) { return isOn ? "True" : "False"; }
}  // namespace

void ToggleSaver::Start() {
  eng::Toggle* toggle = targetToggle.get();
  if (!toggle) return;
  const eng::KeyValueStore* prefs = eng::Prefs();
  // Restored before the listener exists, so restoring neither saves nor logs.
  if (prefs && prefs->HasKey(saveKey)) toggle->SetIsOn(prefs->GetInt(saveKey) == 1);
  ListenWith(toggle->onValueChanged, *this, &ToggleSaver::OnToggleValueChanged);
}

void ToggleSaver::StoreState(bool isOn) {
  eng::KeyValueStore* prefs = eng::Prefs();
  if (!prefs) return;
  prefs->SetInt(saveKey, isOn ? 1 : 0);
  prefs->Save();
}

void ToggleSaver::OnToggleValueChanged(bool isOn) {
  StoreState(isOn);
  eng::Log::Info(std::string("Toggle状态已保存: ") + StateText(isOn), this);
}

void ToggleSaver::ManualSaveToggleState() {
  eng::Toggle* toggle = targetToggle.get();
  if (!toggle) return;
  StoreState(toggle->isOn());
  eng::Log::Info(std::string("手动保存完成，状态: ") + StateText(toggle->isOn()), this);
}

void ToggleSaver::ClearSavedState() {
  eng::KeyValueStore* prefs = eng::Prefs();
  if (!prefs) return;
  prefs->DeleteKey(saveKey);
  prefs->Save();
  eng::Log::Info("已清除保存的Toggle状态", this);
}

RISEEYE_REGISTER(ToggleSaver) {
  type.Field("targetToggle", &ToggleSaver::targetToggle)
      .Field("saveKey", &ToggleSaver::saveKey)
      .Operation("OnToggleValueChanged", &ToggleSaver::OnToggleValueChanged)
      .Operation("ManualSaveToggleState", &ToggleSaver::ManualSaveToggleState)
      .Operation("ClearSavedState", &ToggleSaver::ClearSavedState);
}
