/*
 * Steps a session one platform delta at a time, testing every end condition before a frame rather
 * than after it.
 */
#include "Engine/Session/SessionRun.h"

#include "Engine/Core/Platform.h"

namespace eng {

SessionRun::SessionRun(AppSession& session) : session_(session), runner_(session) {}

void SessionRun::Record(InputRecorder* recorder) { session_.AttachRecorder(recorder); }

void SessionRun::Play(std::istream& script, const std::string& name) {
  runner_.Play(script, name);
  session_.AttachScript(&runner_);
  scripted_ = true;
}

bool SessionRun::over() const {
  // A runner that has never played is done() too, so without scripted_ an unscripted run would end
  // before its first frame.
  return session_.quitRequested() || (scripted_ && runner_.done()) ||
         (frameLimit_ > 0 && frames_ >= frameLimit_) || (stop_ && stop_());
}

bool SessionRun::Frame() {
  if (over() || !session_.platform()) return false;
  session_.Step(session_.platform()->FrameDelta());
  ++frames_;
  return true;
}

void SessionRun::End() {
  // A script attached by someone else since then stays attached.
  if (session_.script() == &runner_) session_.AttachScript(nullptr);
  if (session_.recorder()) session_.AttachRecorder(nullptr);
}

}  // namespace eng
