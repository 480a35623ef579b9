/*
 * Compares the event system's count of presses with the last count seen, once a frame, and
 * vibrates if it has changed while the setting is on. Toggle changes reach the setting through a
 * listener added after it is restored.
 */
#include "Assets/Scripts/Settings/PressVibration.h"

#include "Assets/Scripts/Settings/WidgetListener.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Input/EventSystem.h"

void PressVibration::Awake() {
  setting_.Restore(toggle.get(), saveKey, true);
  if (eng::Toggle* t = toggle.get())
    ListenWith(t->onValueChanged, *this, &PressVibration::OnToggleValueChanged);
  // Starting from the present count keeps earlier presses from causing a buzz.
  if (eng::Scene* s = scene()) pressesSeen_ = s->System<eng::EventSystem>().pressesTaken();
}

// Each frame comes after the frame's input: the buzz answers the press in its own frame.
void PressVibration::Update() {
  eng::Scene* s = scene();
  if (!s) return;
  const int64_t presses = s->System<eng::EventSystem>().pressesTaken();
  if (presses == pressesSeen_) return;
  // Updated even while the setting is off, so turning it on later does not answer old presses. A
  // step from 4 to 6 gives one buzz.
  pressesSeen_ = presses;
  if (setting_.on() && milliseconds > 0) eng::Application::Vibrate(milliseconds);
}

void PressVibration::OnToggleValueChanged(bool isOn) { setting_.Set(isOn); }

RISEEYE_REGISTER(PressVibration) {
  type.Field("toggle", &PressVibration::toggle)
      .Field("saveKey", &PressVibration::saveKey)
      .Field("milliseconds", &PressVibration::milliseconds)
      .Operation("OnToggleValueChanged", &PressVibration::OnToggleValueChanged);
}
