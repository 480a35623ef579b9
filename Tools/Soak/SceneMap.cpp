/*
 * Turns the text of a scene map into a SceneMap, one line at a time, using the script runner's own
 * reader and number parser. The first word of a line decides its meaning: a setting of the map,
 * the start of a trick, or else a step, which joins the trick begun last, so the order of lines
 * matters. The helpers share one convention: false means refused, with the reason left in `why`.
 * The first refusal ends the reading, and the caller's map is replaced only when the whole text
 * was accepted.
 */
#include "Tools/Soak/SceneMap.h"

#include <sstream>

#include "Engine/Session/ScriptCommands.h"
#include "Engine/Session/ScriptReader.h"
#include "Engine/Storage/RegularFile.h"

namespace soak {

namespace {

using Words = std::vector<std::string>;

// The pauses a step names are as long as a script's waits may be.
constexpr double kMaxSeconds = eng::kScriptMaxWaitSeconds;
// More taps than any screen of the toy has things.
constexpr int kMaxTaps = 1000;

// Returns false in every case, so a caller can refuse a line and give the reason in a single
// return.
bool Usage(const char* usage, std::string* why) {
  *why = std::string("usage: ") + usage;
  return false;
}

// The map's names are object paths, so that what it names can be told by the paths the
// trace and the scene's controls give.
bool ObjectPath(const std::string& word, std::string& out, std::string* why) {
  // Only the leading slash is checked; whether the scene has such an object is not looked up here.
  // `out` stays untouched on a refusal.
  if (!word.empty() && word[0] == '/') {
    out = word;
    return true;
  }
  *why = "the map names objects by their /Path, not " + word;
  return false;
}

bool Seconds(const std::string& command, const std::string& word, double& out, std::string* why) {
  if (eng::ParseScriptNumber(word, out) && out >= 0 && out <= kMaxSeconds) return true;
  *why = command + " takes seconds from 0 to " + std::to_string(static_cast<int>(kMaxSeconds)) +
         ", not " + word;
  return false;
}

// "A B": the shortest and the longest pause.
bool SecondsBetween(const std::string& command, const std::string& a, const std::string& b,
                    TrickStep& step, std::string* why) {
  // Equal bounds pass the check below and give a fixed pause.
  if (!Seconds(command, a, step.from, why) || !Seconds(command, b, step.to, why)) return false;
  if (step.to >= step.from) return true;
  *why = command + " takes its shortest pause first, not " + a + " " + b;
  return false;
}

bool Taps(const std::string& word, int& out, std::string* why) {
  double n = 0;
  // The range is tested before the cast, because converting a double that int cannot hold is
  // undefined. The last comparison refuses fractions: 2.5 casts to 2, which differs.
  if (eng::ParseScriptNumber(word, n) && n >= 0 && n <= kMaxTaps && n == static_cast<int>(n)) {
    out = static_cast<int>(n);
    return true;
  }
  *why = "tapsome takes a whole number of taps from 0 to " + std::to_string(kMaxTaps) + ", not " +
         word;
  return false;
}

// One step from `at` on (the step's name, then its arguments).
bool ReadStep(const Words& w, size_t at, TrickStep& step, std::string* why) {
  // Arguments are counted and indexed from `at`, not from the start of the line, so a step reads
  // the same alone or behind "maybe P".
  const std::string& command = w[at];
  const size_t n = w.size() - at;
  if (command == "maybe") {
    if (n < 3) return Usage("maybe P STEP", why);
    double chance = 0;
    if (!eng::ParseScriptNumber(w[at + 1], chance) || chance < 0 || chance > 1) {
      *why = "maybe takes a chance from 0 to 1, not " + w[at + 1];
      return false;
    }
    if (w[at + 2] == "maybe") {
      *why = "maybe takes one step, not another maybe";
      return false;
    }
    // "maybe 0.3 wait 2 5" reads the inner step from word 2, with n = 3, giving from = 2 and to =
    // 5; the chance 0.3 is then added to that same step. As a nested maybe was refused above, the
    // recursion goes one level deep.
    if (!ReadStep(w, at + 2, step, why)) return false;
    step.maybe = true;
    step.chance = static_cast<float>(chance);
    return true;
  }
  if (command == "tap") {
    if (n != 2) return Usage("tap PATH", why);
    step.kind = TrickStep::Kind::Tap;
    return ObjectPath(w[at + 1], step.path, why);
  }
  if (command == "button") {
    if (n != 2) return Usage("button SECONDS", why);
    step.kind = TrickStep::Kind::Button;
    // The hold is a single length, kept in `from`; `to` is not set here.
    return Seconds(command, w[at + 1], step.from, why);
  }
  if (command == "wait") {
    if (n != 2 && n != 3) return Usage("wait A [B]", why);
    step.kind = TrickStep::Kind::Wait;
    // With one number the same word serves as both bounds: "wait 2" gives from = 2 and to = 2.
    return SecondsBetween(command, w[at + 1], w[at + (n == 3 ? 2 : 1)], step, why);
  }
  if (command == "toggle") {
    if (n != 3) return Usage("toggle PATH on|off", why);
    if (w[at + 2] != "on" && w[at + 2] != "off") {
      *why = "toggle takes on or off, not " + w[at + 2];
      return false;
    }
    step.kind = TrickStep::Kind::Toggle;
    step.on = w[at + 2] == "on";
    return ObjectPath(w[at + 1], step.path, why);
  }
  if (command == "tapsome") {
    if (n != 6) return Usage("tapsome ROOT N M A B", why);
    step.kind = TrickStep::Kind::TapSome;
    if (!ObjectPath(w[at + 1], step.path, why)) return false;
    if (!Taps(w[at + 2], step.fewest, why) || !Taps(w[at + 3], step.most, why)) return false;
    if (step.most < step.fewest) {
      *why = "tapsome takes its fewest taps first, not " + w[at + 2] + " " + w[at + 3];
      return false;
    }
    // The last two numbers are a pause range, kept in the same fields as a wait's: "tapsome /Wall
    // 2 5 0.5 1" gives fewest 2, most 5, from 0.5, to 1.
    return SecondsBetween(command, w[at + 4], w[at + 5], step, why);
  }
  *why = "unknown step " + command;
  return false;
}

bool ReadGoal(const std::string& word, Goal& out, std::string* why) {
  static const std::pair<const char*, Goal> kGoals[] = {{"none", Goal::None},
                                                        {"transformation", Goal::Transformation},
                                                        {"wall-choice", Goal::WallChoice},
                                                        {"video", Goal::Video}};
  for (const auto& [name, goal] : kGoals)
    if (word == name) {
      out = goal;
      return true;
    }
  *why = "a goal is none, transformation, wall-choice or video, not " + word;
  return false;
}

bool Paths(const Words& w, const char* usage, std::vector<std::string>& out, std::string* why) {
  if (w.size() < 2) return Usage(usage, why);
  // Paths are appended, so a command repeated on a later line adds to its list. A refused word
  // leaves an empty entry behind, which ReadSceneMap drops with its unfinished map.
  for (size_t i = 1; i < w.size(); ++i)
    if (!ObjectPath(w[i], out.emplace_back(), why)) return false;
  return true;
}

// `w` must hold at least one word. A second device-button line replaces the first path, while the
// list commands accumulate.
bool ReadLine(const Words& w, SceneMap& map, std::string* why) {
  const std::string& command = w[0];
  if (command == "device-button") {
    if (w.size() != 2) return Usage("device-button PATH", why);
    return ObjectPath(w[1], map.deviceButton, why);
  }
  if (command == "colliders") return Paths(w, "colliders PATH ...", map.colliderRoots, why);
  if (command == "before-last-press")
    return Paths(w, "before-last-press PATH ...", map.beforeLastPress, why);
  if (command == "state") return Paths(w, "state PATH ...", map.stateObjects, why);
  if (command == "trick") {
    if (w.size() != 3) return Usage("trick NAME GOAL", why);
    Trick trick{w[1], Goal::None, {}};
    if (!ReadGoal(w[2], trick.goal, why)) return false;
    map.tricks.push_back(std::move(trick));
    return true;
  }
  TrickStep step;
  // The step is parsed before the check for a trick, so a misspelt command ahead of the first
  // trick is reported as an unknown step.
  if (!ReadStep(w, 0, step, why)) return false;
  if (map.tricks.empty()) {
    *why = "a step belongs to a trick: a trick line comes first";
    return false;
  }
  map.tricks.back().steps.push_back(std::move(step));
  return true;
}

}  // namespace

// `out` is written only on success and `error` only on failure.
bool ReadSceneMap(std::istream& in, const std::string& name, SceneMap& out, std::string* error) {
  eng::ScriptReader reader;
  reader.Start(in, name);
  SceneMap map;
  Words words;
  std::string why;
  while (reader.Next(words, &why))
    if (!ReadLine(words, map, &why)) break;
  // The loop ends alike at the end of the text and on an error, and only `why` tells them apart.
  // Any helper that returns false must therefore leave a message, or a half-read map would be
  // taken as complete.
  if (!why.empty()) {
    *error = reader.MessageAt(reader.line(), why);
    return false;
  }
  out = std::move(map);
  return true;
}

bool LoadSceneMap(const std::filesystem::path& file, SceneMap& out, std::string* error) {
  std::string text;
  // The file is held to the size limit of a script file, and a failed read returns before any
  // parsing.
  if (!eng::ReadRegularFile(file, eng::kScriptFileMaxBytes, &text, error)) return false;
  std::istringstream in(text);
  return ReadSceneMap(in, file.string(), out, error);
}

}  // namespace soak
