#pragma once
// The record control: a tap starts a clip of what the screen shows with all of the toy's
// sound, another tap (or the limit, or the platform: a hidden page) ends it, and the finished
// clip is offered by a share control until it is handed on. The controls are off the
// record themselves (their canvas carries OffRecord), so the clip shows the toy alone.
//
// The record control is shown with the settings sheet, and stays shown while a clip is
// recorded or offered; starting a clip closes the sheet, so the clip opens on the toy. While
// a video plays every control but its skip is hidden, these too. Where the platform cannot
// record, none of them is ever shown.
#include <string>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Platform.h"
#include "Engine/Core/Ref.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"

class ClipRecorder : public eng::BehaviourOf<ClipRecorder> {
 public:
  eng::Ref<eng::GameObject> recordButton;
  eng::Ref<eng::GameObject> recordGlyph;  // shown while no clip is being recorded
  eng::Ref<eng::GameObject> stopGlyph;    // shown while one is
  eng::Ref<eng::GameObject> indicator;    // the recording light and its seconds
  eng::Ref<eng::Text> elapsedText;
  eng::Ref<eng::GameObject> shareButton;
  eng::Ref<eng::Toggle> settingsToggle;   // the settings sheet's toggle
  eng::Ref<eng::GameObject> videoScreen;  // shown while a video plays
  float limitSeconds = 30;
  std::string recordName = "Record a clip";
  std::string stopName = "Stop recording";

  void Update() override;
  // The record control's tap: starts a clip, or ends the one being recorded.
  void Press();
  // The share control's tap: the finished clip to the system's sharing, or saved.
  void Share();

 private:
  void Show(eng::ClipState state);
  eng::ClipState shownState_ = eng::ClipState::Unavailable;
  bool shownOnce_ = false;
};
