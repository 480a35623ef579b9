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
// The clip's video: once the session is written, `riseeye render` (the program named by
// SetRenderProgram, run as a process of its own from its argument list, so the window never
// waits for the encoder) plays it against a copy of the folder it started from and writes
// `clip-STAMP.mp4` beside it, whole or not at all. One line says where the video will be, one
// when it is there or why it is not. A render still running when the clips go (the window
// closes) is ended, and a line says how to make that video from the session.
//
// Requests come from inside the scene's frame (the record control's tap); they are carried
// out by Pump, before the next frame begins, since a restart must not pull the scene away
// from under the behaviour that asked for it.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Platform.h"
#include "Engine/Session/InputRecorder.h"
#include "Engine/Storage/OutputFile.h"
#include "Engine/Storage/ScratchFolder.h"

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

  // The program whose `render` makes each clip's video (the app's own binary); empty: clips
  // are kept as sessions only.
  void SetRenderProgram(std::filesystem::path program) { renderProgram_ = std::move(program); }
  // Videos being made now.
  int rendering() const { return static_cast<int>(renders_.size()); }
  // Waits for every video being made; for whoever has nothing else to do meanwhile.
  void WaitForRenders();
  // Ends every video still being made, each said with how to make it from its session (as the
  // clips go, when the window closes).
  void EndRenders();

 private:
  struct Render {
    pid_t pid = 0;
    std::filesystem::path session, video;
    std::unique_ptr<ScratchFolder> scratch;  // the data folder it plays against, its output
  };

  bool Begin(AppSession& session, double now, std::string* error);
  void End(AppSession& session);
  void StartRender(const AppSession& session);
  void CollectRenders(bool block);
  void Ended(Render& render, bool ok, const std::string& why);

  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<InputRecorder> recorder_;
  std::filesystem::path session_;
  std::filesystem::path lastSession_;
  bool available_ = false;
  bool startAsked_ = false, stopAsked_ = false;
  double limit_ = 0, startedAt_ = 0, now_ = 0;
  std::filesystem::path renderProgram_;
  std::vector<Render> renders_;
};

}  // namespace eng
