#pragma once
// Sits on the camera: short random jolts, and moves between the rest and fusion poses.
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Math.h"

class CameraShake : public eng::BehaviourOf<CameraShake> {
 public:
  static inline eng::Ref<CameraShake> instance;

  float shakeAmount = 0.1f;
  float shakeDuration = 0.5f;
  bool isShaking = false;
  eng::Vec3 originalPosition{};
  eng::Vec3 OriPos{};
  float Orisize = 5;
  float Oritime = 1;
  eng::Vec3 Oriro{};
  eng::Vec3 Card1Pos{};
  float Card1size = 5;
  float Card1time = 1;
  eng::Vec3 Card1ro{};

  void Awake() override;
  void Start() override;

  void Toshake(float Amount, float Duration);
  void Card1Move();
  void OriMove();
  eng::Routine MoveZoomAndRotateCamera(eng::Vec3 targetPosition, float targetSize,
                                       eng::Vec3 targetEulerAngles, float duration);

 private:
  eng::Routine Shake();
};
