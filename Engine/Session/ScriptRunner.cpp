#include "Engine/Session/ScriptRunner.h"

#include "Engine/Core/Scene.h"
#include "Engine/Core/Time.h"
#include "Engine/Session/AppSession.h"

namespace eng {

// A wait counts game time. Frames in which game time stood still (time scale 0,
// or the app in the background) count with the script's own step instead, so a
// wait always ends; so do frames in which it moved by less than the 1 µs the
// time rule allows, since at a tiny time scale game time only creeps.
bool ScriptRunner::WaitIsOver(Step& wait) {
  Scene* scene = session_.scene();
  if (!scene || wait.step.seconds <= 0) return true;
  const double now = scene->clock().time();
  if (!wait.started) {
    wait.started = true;
    wait.startTime = wait.lastTime = now;
  } else if (now - wait.lastTime < kTimeEpsilon) {
    wait.stoppedTime += session_.fixedStep();
  }
  wait.lastTime = now;
  return TimeHasPassed(now + wait.stoppedTime, wait.startTime, wait.step.seconds);
}

bool ScriptRunner::Queue(const ScriptArgs& args, std::string* error) {
  Scene* scene = session_.scene();
  if (!scene) {
    *error = "no scene is running";
    return false;
  }
  const ScriptCommand* command = FindScriptCommand(args[0]);
  if (!command) {
    *error = "unknown command " + args[0];
    return false;
  }
  if (!command->Takes(args.size() - 1)) {
    *error = std::string("usage: ") + command->usage;
    return false;
  }
  commandSteps_.clear();
  ScriptContext context{session_, *scene, fingers_, commandSteps_};
  if (!command->run(context, args, error)) return false;
  for (ScriptStep& step : commandSteps_) steps_.push_back({std::move(step), reader_.line()});
  return true;
}

void ScriptRunner::Fail(int line, const std::string& why) {
  if (error_.empty()) error_ = reader_.MessageAt(line, why);
  steps_.clear();
  done_ = true;
}

void ScriptRunner::Play(std::istream& script, std::string scriptName) {
  reader_.Start(script, std::move(scriptName));
  steps_.clear();
  error_.clear();
  done_ = false;
}

bool ScriptRunner::BeforeFrame() {
  while (!done_) {
    if (steps_.empty()) {
      ScriptArgs args;
      std::string why;
      if (!reader_.Next(args, &why)) {
        if (!why.empty()) Fail(reader_.line(), why);
        done_ = true;
        break;
      }
      if (!Queue(args, &why)) Fail(reader_.line(), why);
      continue;
    }
    Step& next = steps_.front();
    switch (next.step.kind) {
      case ScriptStep::Kind::Action: {
        std::string why;
        const int line = next.line;
        auto action = std::move(next.step.action);
        steps_.pop_front();
        if (!action(&why)) Fail(line, why);
        break;
      }
      case ScriptStep::Kind::Frames:
        if (next.step.frames <= 0) {
          steps_.pop_front();
          break;
        }
        --next.step.frames;
        return true;
      case ScriptStep::Kind::Wait:
        if (WaitIsOver(next)) {
          steps_.pop_front();
          break;
        }
        return true;
    }
  }
  return false;
}

bool ScriptRunner::DriveToEnd(std::string* error) {
  ScriptRunner* previous = session_.script();
  session_.AttachScript(this);
  while (!done_) session_.Step(session_.fixedStep());
  session_.AttachScript(previous);
  if (failed() && error) *error = error_;
  return !failed();
}

bool ScriptRunner::Run(std::istream& script, const std::string& scriptName, std::string* error) {
  Play(script, scriptName);
  return DriveToEnd(error);
}

bool ScriptRunner::RunLine(const std::string& line, std::string* error) {
  ownText_.clear();
  ownText_.str(line);
  Play(ownText_, "line");
  const bool ok = DriveToEnd(error);
  // Only the reason: the caller knows which line it gave.
  if (!ok && error && error->rfind("line:1: ", 0) == 0) error->erase(0, 8);
  return ok;
}

}  // namespace eng
