#pragma once
// The restless child: a seeded random player of a scene through the app session, the way a
// child plays a toy for an hour. Each Act is one decision played to its end: a tap on
// something shown (new things are more tempting than ones tapped often), a press or a long
// hold of the device button, a drag, a stray touch anywhere, a second finger, a tap by the
// object instead of a point (as scripts do: clicks, toggles, slides), a pause, a trick the
// child has learnt (a sequence of steps that leads somewhere: a transformation, a wall
// choice, a video), going to the background and back, a restart of the app.
//
// Everything goes in as the script runner's commands, so what the child reaches is what a
// user's finger would, and the commands given make a script that plays the run again. The
// run depends on the seed alone.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Engine/Core/Random.h"
#include "Engine/Render/DrawList.h"
#include "Engine/Session/ScriptRunner.h"
#include "Tools/Soak/RunWatch.h"
#include "Tools/Soak/SceneControls.h"
#include "Tools/Soak/SceneMap.h"

namespace eng {
class AppSession;
class Scene;
}  // namespace eng

namespace soak {

class Player {
 public:
  // `required`: the object paths of the controls the run must reach.
  Player(eng::AppSession& session, RunWatch& watch, const SceneMap& map,
         std::vector<std::string> required, uint64_t seed);

  // One decision, played to its end. False when a command the child gave could not run
  // (then error() says which and why); the app's own refusals are not failures.
  bool Act();
  // Listens to the event system of the session's scene if it is not listening yet.
  void Follow();
  // The last check: the child puts the app back where the device button shows and presses
  // it. True when the press trigger answers; `tries` counts the presses it took.
  bool AnswersAPress(int* tries, std::string* why);

  // Every command given is written there too, one a line (not owned; null: nowhere).
  void WriteCommandsTo(std::ostream* out) { commands_ = out; }

  const std::string& error() const { return error_; }
  int64_t actions() const { return actions_; }
  int64_t restarts() const { return restarts_; }
  // The frames the app has run, over every restart.
  int64_t frames() const;
  // How often each kind of move was made, by name.
  const std::map<std::string, int64_t>& moves() const { return moves_; }
  // A digest of every command given, in order: equal digests, equal runs.
  uint64_t digest() const { return digest_; }

 private:
  enum class Move {
    Tap,
    ByObject,
    Drag,
    DeviceButton,
    StrayTouch,
    TwoFingers,
    Pause,
    Trick,
    Background,
    Restart
  };
  struct Aim {
    bool found = false;
    float x = 0, y = 0;
  };

  eng::Scene& scene();
  bool Line(const std::string& line);
  bool Frames(int64_t n);
  bool PauseSeconds(double a, double b);
  Move PickMove();
  bool Play(Move move);
  bool TapSomething();
  bool Tap(const SceneControl& target);
  bool ByObject(const SceneControl& target);
  bool Drag();
  bool DeviceButton(double seconds, bool secondFinger);
  bool StrayTouch();
  bool TwoFingers();
  bool Background();
  bool Restart();
  bool StartTrick();
  bool PlayTrickStep();
  bool RunStep(const TrickStep& step);
  bool TapSome(const std::string& root, int n, double a, double b);

  // A shown control, the less reached the likelier; null when nothing is shown.
  const SceneControl* Tempting(const std::vector<SceneControl>& among);
  Aim AimAt(const SceneControl& target);
  // The object at a path the map names, found as a script's target is.
  eng::GameObject* Find(const std::string& path);
  bool ShownControl(const std::string& path, SceneControl& out);
  bool GoalMet(Goal goal) const;
  // Its goal is met and every required control its steps name was reached.
  bool Done(const Trick& trick) const;
  // What it would find: the controls its steps name not yet reached, and its goal.
  int Unfound(const Trick& trick) const;
  // Some trick is not done yet: there is something left to find.
  bool Exploring() const;
  std::string Quoted(const std::string& path) const;

  eng::AppSession& session_;
  RunWatch& watch_;
  SceneMap map_;
  std::vector<std::string> required_;
  eng::Random dice_;
  eng::ScriptRunner runner_;
  eng::Scene* followed_ = nullptr;
  eng::DrawList list_;
  std::vector<SceneControl> shown_;
  const Trick* trick_ = nullptr;
  size_t trickStep_ = 0;
  int64_t actions_ = 0, restarts_ = 0;
  int64_t earlierFrames_ = 0;  // run by scenes that a restart ended
  std::map<std::string, int64_t> moves_;
  uint64_t digest_ = 1469598103934665603ull;
  std::ostream* commands_ = nullptr;
  std::string error_;
};

}  // namespace soak
