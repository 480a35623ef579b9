#pragma once
// The window's clips: the record control keeps what the person does as a session recording
// (InputRecorder, what --record writes), from which a clip is made by playing it again, so
// the clip shows each frame exactly as the scene drew it and mixes its sound exactly as it
// played. A replay starts from a fresh scene, so a clip starts from one too: the scene is
// restarted as the recording begins (the store saved first), and the data folder as it then
// stands is copied beside the recording, so that a replay against that copy meets the same
// settings.
//
// What a clip leaves, in the data folder's `clips/` folder: `clip-STAMP.txt` (the session,
// whose first line names the screen and the frame rate to play it at) and `clip-STAMP/`
// (the data folder it started from). It is written whole when the clip ends, or not at all.
//
// Only a person's own play makes clips: while a script plays or the session is recorded
// otherwise (--record), the window's trace must stay the headless one, so there is no clip
// to make (Unavailable).
//
// Requests come from inside the scene's frame (the record control's tap); they are carried
// out by Pump, before the next frame begins, since a restart must not pull the scene away
// from under the behaviour that asked for it.
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Core/Platform.h"
#include "Engine/Session/InputRecorder.h"
#include "Engine/Storage/OutputFile.h"

namespace eng {

class AppSession;

class SessionClips {
 public:
  SessionClips();
  ~SessionClips();

  ClipState state() const;
  double seconds() const;
  void RequestStart(double limitSeconds);
  void RequestStop();

  // At the start of a frame, with `now` the platform's clock in seconds: what was asked, and
  // the limit.
  void Pump(AppSession& session, double now);
  // The session recording of the last clip, once written; empty before.
  const std::filesystem::path& lastSession() const { return lastSession_; }

 private:
  bool Begin(AppSession& session, double now, std::string* error);
  void End(AppSession& session);

  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<InputRecorder> recorder_;
  std::filesystem::path session_;
  std::filesystem::path lastSession_;
  bool available_ = false;
  bool startAsked_ = false, stopAsked_ = false;
  double limit_ = 0, startedAt_ = 0, now_ = 0;
};

}  // namespace eng
