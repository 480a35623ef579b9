#include "Assets/Scripts/Lights/CameraShake.h"

#include "Assets/Scripts/Lights/GentleLights.h"
#include "Engine/Core/Random.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"

void CameraShake::Awake() { instance = this; }

void CameraShake::Start() { originalPosition = transform().position(); }

void CameraShake::Toshake(float Amount, float Duration) {
  // A jolt never stacks on a running one: the running shake keeps its amount and time.
  if (isShaking) return;
  // Gentle lights: no jolts at all, as if the request came during one.
  if (GentleLights::Active()) return;
  shakeAmount = Amount;
  shakeDuration = Duration;
  StartCoroutine(Shake());
}

eng::Routine CameraShake::Shake() {
  isShaking = true;
  originalPosition = transform().position();
  float elapsedTime = 0;
  while (elapsedTime < shakeDuration) {
    transform().SetPosition(originalPosition + eng::SceneRandom().InsideUnitSphere() * shakeAmount);
    co_await eng::NextFrame();
    elapsedTime += eng::Time::deltaTime();
  }
  isShaking = false;
  transform().SetPosition(originalPosition);
}

void CameraShake::Card1Move() {
  StartCoroutine(MoveZoomAndRotateCamera(Card1Pos, Card1size, Card1ro, Card1time));
}

void CameraShake::OriMove() {
  StartCoroutine(MoveZoomAndRotateCamera(OriPos, Orisize, Oriro, Oritime));
}

// Each Euler angle is interpolated as a plain number, so a move may turn the long way round.
eng::Routine CameraShake::MoveZoomAndRotateCamera(eng::Vec3 targetPosition, float targetSize,
                                                  eng::Vec3 targetEulerAngles, float duration) {
  const eng::Vec3 startPosition = transform().position();
  const eng::Vec3 startEulerAngles = transform().eulerAngles();
  float elapsed = 0;
  while (elapsed < duration) {
    elapsed += eng::Time::deltaTime();
    const float t = eng::Clamp01(elapsed / duration);
    transform().SetPosition(startPosition + (targetPosition - startPosition) * t);
    transform().SetEulerAngles(startEulerAngles + (targetEulerAngles - startEulerAngles) * t);
    co_await eng::NextFrame();
  }
  transform().SetPosition(targetPosition);
  if (eng::Camera* camera = eng::Camera::main()) camera->SetOrthographicSize(targetSize);
  transform().SetEulerAngles(targetEulerAngles);
}

RISEEYE_REGISTER(CameraShake) {
  type.Instance(&CameraShake::instance)
      .Field("shakeAmount", &CameraShake::shakeAmount)
      .Field("shakeDuration", &CameraShake::shakeDuration)
      .Field("isShaking", &CameraShake::isShaking)
      .Field("originalPosition", &CameraShake::originalPosition)
      .Field("OriPos", &CameraShake::OriPos)
      .Field("Orisize", &CameraShake::Orisize)
      .Field("Oritime", &CameraShake::Oritime)
      .Field("Oriro", &CameraShake::Oriro)
      .Field("Card1Pos", &CameraShake::Card1Pos)
      .Field("Card1size", &CameraShake::Card1size)
      .Field("Card1time", &CameraShake::Card1time)
      .Field("Card1ro", &CameraShake::Card1ro)
      .Operation("Toshake", &CameraShake::Toshake)
      .Operation("Card1Move", &CameraShake::Card1Move)
      .Operation("OriMove", &CameraShake::OriMove);
}
