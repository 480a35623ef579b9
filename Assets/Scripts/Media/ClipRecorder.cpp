/*
 * Maps the platform's clip state to what the controls show. The state itself lives in
 * eng::Application: Update passes it to Show every frame, while Press and Share act on it and then
 * read it again, so the controls follow a tap without waiting for the next frame. The component
 * itself keeps just the last state shown, to know when the button's accessible name must change.
 */
#include "Assets/Scripts/Media/ClipRecorder.h"

#include <cmath>
#include <cstdio>

#include "Engine/Core/Application.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Input/Accessible.h"

namespace {

// Skips SetActive when the object already has the wanted state, because Show runs every frame. An
// unset reference is ignored.
void SetShown(const eng::Ref<eng::GameObject>& object, bool shown) {
  eng::GameObject* o = object.get();
  if (o && o->activeSelf() != shown) o->SetActive(shown);
}

// "0:07": whole seconds, as a person reads a counter.
std::string Clock(double seconds) {
  // Fractions are dropped, so 67.9 becomes 67 and reads "1:07". Zero, negative, infinite and NaN
  // times read "0:00"; testing for them first matters because converting a non-finite double to
  // int is undefined.
  const int whole = seconds > 0 && std::isfinite(seconds) ? static_cast<int>(seconds) : 0;
  char text[16];
  std::snprintf(text, sizeof text, "%d:%02d", whole / 60, whole % 60);
  return text;
}

}  // namespace

// Each frame: the platform may have ended the clip on its own (its limit, a hidden page).
void ClipRecorder::Update() { Show(eng::Application::clipState()); }

void ClipRecorder::Show(eng::ClipState state) {
  using eng::ClipState;
  const eng::GameObject* video = videoScreen.get();
  const bool videoPlays = video && video->activeInHierarchy();
  const eng::Toggle* sheet = settingsToggle.get();
  const bool sheetOpen = sheet && sheet->isOn();
  const bool recording = state == ClipState::Recording;
  const bool offered = state == ClipState::Ready;
  // A playing video overrides the rest: recordButton, indicator and shareButton all depend on this
  // flag.
  const bool can = state != ClipState::Unavailable && !videoPlays;
  // An open sheet is not needed while a clip is recorded or offered. Press closes the sheet before
  // recording, so without the other two conditions the stop control would vanish as the clip
  // began.
  SetShown(recordButton, can && (sheetOpen || recording || offered));
  SetShown(recordGlyph, !recording);
  SetShown(stopGlyph, recording);
  SetShown(indicator, can && recording);
  SetShown(shareButton, can && offered);
  if (eng::Text* text = elapsedText.get(); text && recording) {
    const std::string shown = Clock(eng::Application::clipSeconds());
    // The text changes about once a second, so comparing first avoids setting the same string
    // every frame. Outside recording the last count is left in place.
    if (text->text() != shown) text->SetText(shown);
  }
  // shownState_ starts as Unavailable, which may also be the first real state; shownOnce_ lets
  // that first call through so the accessible name is set at least once.
  if (shownOnce_ && state == shownState_) return;
  shownOnce_ = true;
  shownState_ = state;
  if (eng::GameObject* button = recordButton.get()) {
    if (auto* accessible = button->GetComponent<eng::Accessible>())
      accessible->name = recording ? stopName : recordName;
  }
}

void ClipRecorder::Press() {
  using eng::ClipState;
  const ClipState state = eng::Application::clipState();
  if (state == ClipState::Unavailable) return;
  // Every other state that gets this far starts a clip, so a press while a finished clip is on
  // offer begins a new one.
  if (state == ClipState::Recording) {
    eng::Application::StopClip();
  } else {
    // The clip opens on the toy, not on its settings.
    if (eng::Toggle* sheet = settingsToggle.get(); sheet && sheet->isOn()) sheet->SetIsOn(false);
    eng::Application::StartClip(limitSeconds);
  }
  Show(eng::Application::clipState());
}

void ClipRecorder::Share() {
  // A tap can arrive after the clip has stopped being on offer, so the state is checked again here
  // instead of relying on the button being hidden.
  if (eng::Application::clipState() != eng::ClipState::Ready) return;
  eng::Application::ShareClip();
  Show(eng::Application::clipState());
}

RISEEYE_REGISTER(ClipRecorder) {
  type.Field("recordButton", &ClipRecorder::recordButton)
      .Field("recordGlyph", &ClipRecorder::recordGlyph)
      .Field("stopGlyph", &ClipRecorder::stopGlyph)
      .Field("indicator", &ClipRecorder::indicator)
      .Field("elapsedText", &ClipRecorder::elapsedText)
      .Field("shareButton", &ClipRecorder::shareButton)
      .Field("settingsToggle", &ClipRecorder::settingsToggle)
      .Field("videoScreen", &ClipRecorder::videoScreen)
      .Field("limitSeconds", &ClipRecorder::limitSeconds)
      .Field("recordName", &ClipRecorder::recordName)
      .Field("stopName", &ClipRecorder::stopName)
      .Operation("Press", &ClipRecorder::Press)
      .Operation("Share", &ClipRecorder::Share);
}
