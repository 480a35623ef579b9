#pragma once
// Sits on short-lived effect objects: hides or destroys its object a fixed time after each
// showing, can destroy it whenever it is hidden, and turns the effect clip's events into
// camera shakes and a scene-wired event list.
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/EventList.h"

class DestoryEffect : public eng::BehaviourOf<DestoryEffect> {
 public:
  bool waitToDes = false;
  bool waitToDisa = false;
  float waitTime = 0;
  bool DestroyOnDisable = false;
  eng::EventList onAniEvent;

  void OnEnable() override;
  void OnDisable() override;

  void ToDestoryEffect();
  void ToDisableEffect();
  void ToShake();
  void ToShake2s();
  void ToShake4s();
  void StartEvent();

 private:
  void DestroySelf();
};
