#pragma once
// A soak run: the restless child (Player.h) plays a scene through a headless app session for
// a stretch of simulated time, with the memory measured at intervals, and the run judged at
// the end. It fails unless input reached every control of the scene, a transformation, a
// wall choice and a video happened, every command the child gave could run, and the device
// button still answers a press at the end.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Engine/Session/AppSession.h"
#include "Tools/Soak/Player.h"
#include "Tools/Soak/RunWatch.h"

namespace soak {

struct SoakOptions {
  // The scene, the resources and the seed; an empty data folder means a fresh temporary
  // one, removed afterwards.
  eng::SessionOptions session;
  double minutes = 1;              // simulated
  double memoryEverySeconds = 60;  // simulated
  // What the child knows of the scene (LoadSceneMap; the default scene's is
  // default-scene-map.txt in this folder).
  SceneMap map;
  // A line for each memory sample while the run goes on; null: quiet.
  std::ostream* progress = nullptr;
  // Every command the child gives, one a line: a script that plays the run again (riseeye
  // --script, with the same seed and a fresh data folder). Null: not written.
  std::ostream* commands = nullptr;
};

struct MemorySample {
  double simulatedSeconds = 0;
  double wallSeconds = 0;
  int64_t rssKiB = 0;  // resident set size; 0 where it cannot be read
};

struct SoakReport {
  std::vector<std::string> failures;  // empty: the run passed
  bool passed() const { return failures.empty(); }

  uint64_t seed = 0;
  double simulatedSeconds = 0, wallSeconds = 0;
  int64_t frames = 0, actions = 0, restarts = 0;
  uint64_t digest = 0;
  std::map<std::string, int64_t> moves;

  std::vector<std::string> controls;       // every control of the scene
  std::vector<std::string> neverReached;   // of those
  std::vector<std::string> neverAtAPoint;  // reached, but never by a touch at a point
  int64_t otherReached = 0;                // further objects reached: cards, clones
  Milestones milestones;
  int lastPressTries = 0;
  int64_t traceEvents = 0, warnings = 0, errors = 0;
  std::map<std::string, int64_t> lines;
  std::vector<MemorySample> memory;
};

SoakReport RunSoak(const SoakOptions& options);
void WriteReport(const SoakReport& report, std::ostream& out);

// This process's resident set size in KiB (Linux /proc), 0 where it cannot be read.
int64_t ResidentKiB();

}  // namespace soak
