#pragma once
// Turns a press on its object's 2D collider into exactly one event: a short press when the
// pointer comes up before the threshold, or a long press once the threshold is reached while
// it is still held.
#include "Engine/Core/Behaviour.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Core/EventList.h"
#include "Engine/Core/TypeRegistry.h"

class LongPressItem : public eng::BehaviourOf<LongPressItem>, public eng::PointerHandler {
 public:
  float longPressDuration = 0.5f;  // seconds
  eng::EventList onShortPress;
  eng::EventList onLongPress;

  void OnPointerDown() override { StartPress(); }
  void OnPointerUp() override { EndPress(); }
  void Update() override;

  // The registry needs the private state too, for probes.
  static void Describe(eng::TypeBuilder<LongPressItem>& type);

 private:
  void StartPress();
  void TriggerLongPress();
  void EndPress();
  void ResetState();

  bool isPressing = false;
  float pressStartTime = 0;  // the frame clock when the press began
  bool longPressTriggered = false;
};
