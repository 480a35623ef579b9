#pragma once
// What the restless child knows of a scene, by path: its device button, the controls that
// count, what to clear before a last press, and the tricks it has learnt. The map is data, a
// file in the script's form (read with the script reader), so that a bad line stops the soak
// with a message naming it, as a bad script line does. PATH is an object's path (/A/B),
// found as a script's target is:
//
//   device-button PATH          the button a press of the device goes to
//   colliders PATH ...          collider objects under these count as controls
//   before-last-press PATH ...  tapped, when shown, before the last check's press, in order
//   state PATH ...              objects whose flags tell why a press went unanswered
//   trick NAME GOAL             a trick, its steps on the lines that follow; GOAL is none,
//                               transformation, wall-choice or video
//
// A trick's steps:
//   tap PATH               a tap on the object at a point (by the object if no point hits it);
//                          nothing when it is not shown
//   button SECONDS         the device button held that long (0: a short press)
//   wait A [B]             a pause of A seconds, or between A and B
//   toggle PATH on|off     a tap that leaves the toggle so
//   tapsome ROOT N M A B   taps on N to M different shown things under ROOT, A to B seconds
//                          apart, the less reached the likelier
//   maybe P STEP           the step, with probability P
#include <filesystem>
#include <istream>
#include <string>
#include <vector>

namespace soak {

enum class Goal { None, Transformation, WallChoice, Video };

struct TrickStep {
  enum class Kind { Tap, Button, Wait, Toggle, TapSome } kind = Kind::Tap;
  bool maybe = false;  // run with the probability `chance` only
  float chance = 1;
  std::string path;  // tap, toggle, tapsome
  bool on = false;   // toggle
  // button: seconds in `from`; wait and tapsome: seconds from `from` to `to`.
  double from = 0, to = 0;
  int fewest = 1, most = 1;  // tapsome
};

// A sequence of steps the child knows leads somewhere: to `goal`, and to the controls its
// steps name. A trick is tempting while its goal or one of those controls has not been
// reached yet.
struct Trick {
  std::string name;
  Goal goal = Goal::None;
  std::vector<TrickStep> steps;
};

struct SceneMap {
  std::string deviceButton;
  std::vector<std::string> colliderRoots;
  std::vector<std::string> beforeLastPress;
  std::vector<std::string> stateObjects;
  std::vector<Trick> tricks;
};

// The map in `in`; false with "NAME:LINE: why" in `error` at the first line that cannot be
// read, and `out` left as it was.
bool ReadSceneMap(std::istream& in, const std::string& name, SceneMap& out, std::string* error);
// The same from a regular file.
bool LoadSceneMap(const std::filesystem::path& file, SceneMap& out, std::string* error);

}  // namespace soak
