#pragma once
// The script's commands as a table: each names how many arguments it takes and its usage,
// and runs against the session's scene at once. What must wait for frames (an input's
// frame, a wait, the release of a click) it leaves as steps for the runner to pace.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class AppSession;
class Scene;

// A typo in a wait or a frame count cannot run for ever: at most one day of game time.
inline constexpr double kScriptMaxWaitSeconds = 86400;
inline constexpr int64_t kScriptMaxFrames = 86400LL * 60;

// What a command leaves for the runner: an action between frames, frames to run, or a wait
// of game time.
struct ScriptStep {
  enum class Kind { Action, Frames, Wait } kind = Kind::Action;
  std::function<bool(std::string*)> action;
  int64_t frames = 0;
  double seconds = 0;
};

struct ScriptFinger {
  float x = 0, y = 0;
};

// What a command runs on, and where it leaves its steps (in order).
struct ScriptContext {
  AppSession& session;
  Scene& scene;
  std::array<ScriptFinger, 10>& fingers;  // where each finger last was: a lift happens there
  std::vector<ScriptStep>& steps;

  void Frames(int64_t n);
  void Wait(double seconds);
  void Action(std::function<bool(std::string*)> action);
};

using ScriptArgs = std::vector<std::string>;

struct ScriptCommand {
  const char* name;
  uint32_t counts;    // bit n: takes n arguments (the last bit: that many or more)
  const char* usage;  // shown as "usage: ..." for a count it does not take
  // `args` holds the command's name first.
  bool (*run)(ScriptContext& context, const ScriptArgs& args, std::string* error);

  bool Takes(size_t arguments) const;
};

// The command of that name; null for none.
const ScriptCommand* FindScriptCommand(std::string_view name);

}  // namespace eng
