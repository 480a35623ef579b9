#pragma once
// A short buzz of the phone on each press that reaches a control or a pressable object, where
// the platform can buzz; its own setting, on until the person turns it off. It sits on an
// object shown from the start, as the gentle lights do.
#include <cstdint>
#include <string>

#include "Assets/Scripts/Settings/StoredSwitch.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/UI/Controls.h"

class PressVibration : public eng::BehaviourOf<PressVibration> {
 public:
  eng::Ref<eng::Toggle> toggle;
  std::string saveKey = "Vibration";
  int32_t milliseconds = 20;

  void Awake() override;
  void Update() override;
  void OnToggleValueChanged(bool isOn);

 private:
  StoredSwitch setting_;
  int64_t pressesSeen_ = 0;
};
