#pragma once
// Remembers a toggle's state between runs under a key of the preferences.
#include <string>

#include "Engine/Core/Behaviour.h"
#include "Engine/UI/Controls.h"

class ToggleSaver : public eng::BehaviourOf<ToggleSaver> {
 public:
  eng::Ref<eng::Toggle> targetToggle;
  std::string saveKey = "ToggleState";

  void Start() override;
  void OnToggleValueChanged(bool isOn);
  void ManualSaveToggleState();
  void ClearSavedState();

 private:
  void StoreState(bool isOn);
};
