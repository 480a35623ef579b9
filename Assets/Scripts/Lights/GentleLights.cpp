#include "Assets/Scripts/Lights/GentleLights.h"

#include "Assets/Scripts/Settings/WidgetListener.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/TypeRegistry.h"

void GentleLights::Awake() {
  instance = this;
  setting_.Restore(toggle.get(), saveKey, eng::Application::PrefersReducedMotion());
  if (eng::Toggle* t = toggle.get())
    ListenWith(t->onValueChanged, *this, &GentleLights::OnToggleValueChanged);
}

void GentleLights::OnToggleValueChanged(bool isOn) { setting_.Set(isOn); }

bool GentleLights::Active() {
  const GentleLights* self = instance.get();
  return self && self->isActiveAndEnabled() && self->setting_.on();
}

RISEEYE_REGISTER(GentleLights) {
  type.Instance(&GentleLights::instance)
      .Field("toggle", &GentleLights::toggle)
      .Field("saveKey", &GentleLights::saveKey)
      .Operation("OnToggleValueChanged", &GentleLights::OnToggleValueChanged);
}
