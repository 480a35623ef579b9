#include "Assets/Scripts/Lights/DestoryEffect.h"

#include "Assets/Scripts/Lights/CameraShake.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"

namespace {
void ShakeCamera(float amount, float duration) {
  if (CameraShake* shake = CameraShake::instance.get()) shake->Toshake(amount, duration);
}
}  // namespace

// Each showing schedules its own delayed call; an earlier one still pending is kept.
void DestoryEffect::OnEnable() {
  if (waitToDes) Invoke("ToDestoryEffect", waitTime);
  else if (waitToDisa) Invoke("ToDisableEffect", waitTime);
}

void DestoryEffect::OnDisable() {
  if (DestroyOnDisable) DestroySelf();
}

void DestoryEffect::ToDestoryEffect() { DestroySelf(); }

void DestoryEffect::ToDisableEffect() { gameObject()->SetActive(false); }

void DestoryEffect::ToShake() { ShakeCamera(0.1f, 0.1f); }
void DestoryEffect::ToShake2s() { ShakeCamera(0.2f, 2); }
void DestoryEffect::ToShake4s() { ShakeCamera(0.1f, 4); }

void DestoryEffect::StartEvent() {
  eng::Log::Info("1223", this);
  onAniEvent.Invoke(*this);
}

void DestoryEffect::DestroySelf() {
  if (eng::Scene* s = scene()) s->Destroy(gameObject());
}

RISEEYE_REGISTER(DestoryEffect) {
  type.Field("waitToDes", &DestoryEffect::waitToDes)
      .Field("waitToDisa", &DestoryEffect::waitToDisa)
      .Field("waitTime", &DestoryEffect::waitTime)
      .Field("DestroyOnDisable", &DestoryEffect::DestroyOnDisable)
      .Field("onAniEvent", &DestoryEffect::onAniEvent)
      .Operation("ToDestoryEffect", &DestoryEffect::ToDestoryEffect)
      .Operation("ToDisableEffect", &DestoryEffect::ToDisableEffect)
      .Operation("ToShake", &DestoryEffect::ToShake)
      .Operation("ToShake2s", &DestoryEffect::ToShake2s)
      .Operation("ToShake4s", &DestoryEffect::ToShake4s)
      .Operation("StartEvent", &DestoryEffect::StartEvent);
}
