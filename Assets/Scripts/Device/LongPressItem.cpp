#include "Assets/Scripts/Device/LongPressItem.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Input/Pointer.h"

void LongPressItem::StartPress() {
  isPressing = true;
  longPressTriggered = false;
  pressStartTime = static_cast<float>(eng::Time::time());
}

void LongPressItem::Update() {
  if (!isPressing) return;
  // The release may have happened off the collider, where no press-end notice reaches us.
  if (!eng::Input::PointerHeld()) {
    EndPress();
    return;
  }
  if (!longPressTriggered &&
      eng::TimeHasPassed(eng::Time::time(), pressStartTime, longPressDuration))
    TriggerLongPress();
}

void LongPressItem::TriggerLongPress() {
  longPressTriggered = true;
  onLongPress.Invoke(*this);
  eng::Log::Info("long", this);
}

void LongPressItem::EndPress() {
  if (!isPressing) return;
  if (!longPressTriggered) {
    onShortPress.Invoke(*this);
    eng::Log::Info("short", this);
  }
  isPressing = false;
}

void LongPressItem::ResetState() { isPressing = false; }

void LongPressItem::Describe(eng::TypeBuilder<LongPressItem>& type) {
  type.Field("longPressDuration", &LongPressItem::longPressDuration)
      .Field("onShortPress", &LongPressItem::onShortPress)
      .Field("onLongPress", &LongPressItem::onLongPress)
      .Field("isPressing", &LongPressItem::isPressing)
      .Field("pressStartTime", &LongPressItem::pressStartTime)
      .Field("longPressTriggered", &LongPressItem::longPressTriggered);
}

RISEEYE_REGISTER(LongPressItem) { LongPressItem::Describe(type); }
