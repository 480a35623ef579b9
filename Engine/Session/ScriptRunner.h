#pragma once
// Plays a script of timed input against an app session, on any platform. One
// command per line, '#' starts a comment, arguments are separated by spaces and
// may be double-quoted:
//
//   wait S | frames N | press TARGET | release | click TARGET | toggle TARGET
//   on|off | slide TARGET V | touch X Y [F] | move X Y [F] | lift [F [X Y]]
//   | key NAME down|up | call TARGET Class.Operation [ARG ...] | get TARGET
//   Class.field | set TARGET Class.field JSON | destroy TARGET | timescale S
//   | background on|off | echo TEXT | restart
//
// TARGET: "/Path/From/Root", "#name", "@Class", "@Class.field" or
// "@Class.field[i]". Input commands run the frame that delivers them. A command
// that cannot run stops the script with a message naming the line.
//
// The runner is driven by the session: attached to it, BeforeFrame runs the
// commands up to the next frame the script needs, so a window or a page plays a
// script frame by frame just as the headless loop does. Run and RunLine drive
// the session themselves, for the headless app and for tests.
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Session/ScriptReader.h"

namespace eng {

class AppSession;
class Component;
class GameObject;
struct FieldInfo;

class ScriptRunner {
 public:
  // A typo in a wait or a frame count cannot run for ever: at most one day of
  // game time.
  static constexpr double kMaxWaitSeconds = 86400;
  static constexpr int64_t kMaxFrames = 86400LL * 60;

  explicit ScriptRunner(AppSession& session) : session_(session) {}

  // Plays `script` (kept by the caller until the runner is done) from the next
  // frame.
  void Play(std::istream& script, std::string scriptName);
  // Runs the commands up to the next frame the script needs; false once it has
  // ended or failed (then no frame should run for it).
  bool BeforeFrame();
  bool done() const { return done_; }
  bool failed() const { return !error_.empty(); }
  // "script.txt:12: why", once failed.
  const std::string& error() const { return error_; }

  // Plays a whole script by stepping the session at its fixed step; true when
  // every line ran.
  bool Run(std::istream& script, const std::string& scriptName, std::string* error);
  // One line, to its end; false with `error` set when it cannot run.
  bool RunLine(const std::string& line, std::string* error);

 private:
  // What a command turns into: actions run between frames, and frames to run.
  struct Step {
    enum class Kind { Action, Frames, Wait } kind = Kind::Action;
    std::function<bool(std::string*)> action;
    int64_t frames = 0;
    double seconds = 0;
    bool started = false;
    double startTime = 0, lastTime = 0, stoppedTime = 0;
    int line = 0;
  };

  // Parses one line's words into steps; false with `error` when it cannot run.
  bool Queue(const std::vector<std::string>& args, std::string* error);
  void QueueAction(std::function<bool(std::string*)> action);
  void QueueFrames(int64_t n);
  void QueueWait(double seconds);
  bool WaitIsOver(Step& wait);
  void Fail(int line, const std::string& why);
  bool DriveToEnd(std::string* error);

  GameObject* ResolveTarget(const std::string& target, std::string* error);
  // TARGET and "Class.field": the object, with the two names split.
  GameObject* ResolveFieldTarget(const std::string& target, const std::string& dotted,
                                 std::string& className, std::string& field, std::string* error);
  static const FieldInfo* FindField(GameObject& object, const std::string& className,
                                    const std::string& field, Component*& component,
                                    std::string* error);
  bool Call(const std::vector<std::string>& args, std::string* error);
  bool Probe(const std::vector<std::string>& args, std::string* error);
  bool SetField(const std::vector<std::string>& args, std::string* error);

  AppSession& session_;
  ScriptReader reader_;
  std::istringstream ownText_;
  std::deque<Step> steps_;
  bool done_ = true;
  std::string error_;
  struct Finger {
    float x = 0, y = 0;
  };
  Finger fingers_[10];  // where each finger last was: a lift happens there
};

}  // namespace eng
