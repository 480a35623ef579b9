#pragma once
// What a run looks like as rows of a timeline: built from the trace (TimelineBuilder), drawn
// as SVG (TimelineSvg). Times are the scene's game time in seconds; a restart starts a new
// run whose clock starts again at 0, so each run keeps its own time axis.
#include <map>
#include <string>
#include <vector>

namespace timeline {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 1;
  bool operator==(const Rgba&) const = default;
};

// A value that holds from `t` until the next step (or the end of the run).
template <class V>
struct Step {
  double t;
  V value;
};

// One sound on a channel, from its start to where it ended: its own end, the channel's
// stop, a new play of the channel's own clip, or the end of the run.
struct Sound {
  double start = 0;
  double end = 0;
  std::string clip;
  std::string mode;   // "oneshot" or "play"
  double volume = 0;  // as the trace gave it (already scaled by the channel)
  bool lengthKnown = false;
  bool looping = false;
  std::string cutBy;  // empty: it ended by itself; else what ended it early
};

// A labelled stretch of time: a pause, a video phase, a form key, blocked input.
struct Span {
  double start = 0;
  double end = 0;
  std::string label;
  std::string detail;     // for the hover text
  std::string kind;       // drawing style: "preparing", "playing", "paused", "blocked", "value"
  bool cutShort = false;  // stopped before it ended by itself (a skipped video)
};

struct Tick {
  double t = 0;
  std::string label;
  std::string detail;
};

struct Mark {
  double t = 0;
  std::string text;
};

struct Channel {
  std::vector<Sound> sounds;  // in start order
  std::vector<Step<double>> volume;
  std::vector<Span> pauses;
};

struct MaterialTrack {
  std::map<std::string, std::vector<Step<Rgba>>> colors;
  std::map<std::string, std::vector<Step<double>>> floats;
};

// One scene, from its load to its teardown.
struct Run {
  double end = 0;     // the last time the trace reports in this run
  int firstLine = 0;  // of the trace, for the picture's caption
  std::vector<Mark> marks;
  std::map<std::string, MaterialTrack> materials;    // by object path
  std::map<std::string, std::vector<Span>> watches;  // by watch target
  std::map<std::string, Channel> channels;           // by the channel's object path
  std::map<std::string, std::vector<Span>> videos;   // by the player's object path
  std::vector<Span> blocked;                         // input off (a raycaster disabled)
  std::vector<Span> background;  // the app in the background: no frames, sound held
  std::vector<Tick> triggers, spawns, destroys, warnings;
};

struct Timeline {
  std::vector<Run> runs;
  int events = 0;
};

}  // namespace timeline
