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
#include <array>
#include <deque>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Session/ScriptCommands.h"
#include "Engine/Session/ScriptReader.h"

namespace eng {

class AppSession;

class ScriptRunner {
 public:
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
  // A command's step with the line that gave it, and a wait's progress.
  struct Step {
    ScriptStep step;
    int line = 0;
    bool started = false;
    double startTime = 0, lastTime = 0, stoppedTime = 0;
  };

  // Runs one line's command, queueing the steps it leaves; false with `error` when it cannot
  // run.
  bool Queue(const ScriptArgs& args, std::string* error);
  bool WaitIsOver(Step& wait);
  void Fail(int line, const std::string& why);
  bool DriveToEnd(std::string* error);

  AppSession& session_;
  ScriptReader reader_;
  std::istringstream ownText_;
  std::deque<Step> steps_;
  bool done_ = true;
  std::string error_;
  std::array<ScriptFinger, 10> fingers_;
  std::vector<ScriptStep> commandSteps_;  // reused for each command
};

}  // namespace eng
