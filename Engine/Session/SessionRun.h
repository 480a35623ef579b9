#pragma once
// A run of an app session from its first frame to its last, as every program drives one:
// the window's and the headless loop, the page's animation frames and the offline render.
// A script plays (or a person does, recorded or not) while frames are stepped, until the
// app asks to close, the script has ended or failed, the run's frame limit is reached or the
// program is told to stop (a stop signal); then End lets the script and the recorder go. What the program writes of the run's end (a
// screenshot, a trace) comes after End and before the session's Shutdown.
#include <functional>
#include <istream>
#include <string>

#include "Engine/Session/AppSession.h"
#include "Engine/Session/ScriptRunner.h"

namespace eng {

class InputRecorder;

class SessionRun {
 public:
  // `session` started, and kept by the caller beyond the run.
  explicit SessionRun(AppSession& session);
  ~SessionRun() { End(); }
  SessionRun(const SessionRun&) = delete;
  SessionRun& operator=(const SessionRun&) = delete;

  // What a person does is recorded (not owned; null: nothing).
  void Record(InputRecorder* recorder);
  // Plays `script` (kept by the caller until the run ends) from the next frame; `name` names
  // it in messages ("script.txt:12: why").
  void Play(std::istream& script, const std::string& name);
  // The run ends after `frames` frames (0: no limit).
  void SetFrameLimit(long long frames) { frameLimit_ = frames; }
  // Asked before each frame: once true, the run is over (null: never).
  void StopWhen(std::function<bool()> stop) { stop_ = std::move(stop); }

  // Steps one frame with the platform's delta; false, stepping nothing, once the run is
  // over.
  bool Frame();
  // The app asked to close, the script is over, the frame limit is reached or the run was
  // told to stop.
  bool over() const;
  // Lets the script and the recorder go; the session stays as it is, until its Shutdown.
  void End();

  bool scripted() const { return scripted_; }
  long long frames() const { return frames_; }
  // Why the script stopped before its end; empty when it did not.
  const std::string& failure() const { return runner_.error(); }

 private:
  AppSession& session_;
  ScriptRunner runner_;
  bool scripted_ = false;
  long long frameLimit_ = 0;
  std::function<bool()> stop_;
  long long frames_ = 0;
};

}  // namespace eng
