#pragma once
// The gentle lights setting: no camera jolts, and a lens that never flashes more than three
// times in a second (LensFlashLimit). On from the start where the system asks for less
// motion, until the person says otherwise; off, the lights are exactly as authored.
//
// It sits on an object shown from the start (not on its toggle, which lives in the hidden
// settings sheet), so that it holds from the first press.
#include <string>

#include "Assets/Scripts/Settings/StoredSwitch.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/UI/Controls.h"

class GentleLights : public eng::BehaviourOf<GentleLights> {
 public:
  static inline eng::Ref<GentleLights> instance;

  eng::Ref<eng::Toggle> toggle;
  std::string saveKey = "GentleLights";

  void Awake() override;
  void OnToggleValueChanged(bool isOn);

  // Whether the scene's lights are gentle now; false in a scene without the setting.
  static bool Active();

 private:
  StoredSwitch setting_;
};
