#pragma once
// Turns trace events, in the order the trace has them, into the rows of a timeline.
//
// - A run ends where the frame count goes back (the scene was loaded again); each run keeps
//   its own clock.
// - A sound ends at its start plus the length its start event carries, later by the time
//   its channel's own clip was paused; a stop of the channel, a new play of the own clip, a
//   new clip or the end of the run cuts it short. A sound whose length the trace does not
//   carry is drawn short and marked as such.
// - Colours and floats of "material" samples hold until the next sample that changes them.
// - Input counts as blocked while any raycaster (a component whose class name ends in
//   "Raycaster") is disabled.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <set>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Timeline/Timeline.h"

namespace timeline {

// What one timeline takes at most, so that the picture of any trace is drawn in bounded
// time and its size grows at most in step with the trace. Past a bound the trace is refused
// at the line that crossed it.
inline constexpr size_t kMaxLineBytes = 1u << 20;
inline constexpr uint64_t kMaxTraceBytes = 256u << 20;
inline constexpr int kMaxEvents = 4'000'000;
inline constexpr int kMaxRuns = 1000;     // scene loads
inline constexpr int kMaxRows = 64;       // colours, floats, watches, channels, players
inline constexpr int kMaxNesting = 64;    // of a value in a line
inline constexpr double kMaxTime = 1e7;   // seconds of a run's game time (about 116 days)

class TimelineBuilder {
 public:
  // False with the reason when `event` is not a trace event (an object with "ev", "t" from 0
  // to kMaxTime and "frame"); the event is then left out and nothing else changes. Also false
  // when the event would take the timeline past kMaxEvents, kMaxRuns or kMaxRows: then this
  // and every later event are left out, and full() says why. `line`: where it stands in the
  // trace, for the picture's captions.
  bool Add(const nlohmann::json& event, int line, std::string* why);
  // Why the timeline took no more events ("" while it takes them).
  const std::string& full() const { return full_; }
  // Ends what is still open at the end of the last run and hands the timeline over.
  Timeline Finish();

 private:
  struct Active {
    size_t sound;
    double naturalEnd;  // +inf while it has no end yet (looping, paused); NaN when unknown
  };
  // The own clip's position as a line through (anchorT, anchorPos), frozen while paused.
  struct OwnClip {
    bool present = false;
    size_t sound = 0;
    double length = 0;
    bool lengthKnown = false;
    bool loop = false;
    bool paused = false;
    double anchorT = 0, anchorPos = 0;
    double Position(double t) const { return paused ? anchorPos : anchorPos + (t - anchorT); }
  };
  struct ChannelState {
    std::vector<Active> active;
    OwnClip own;
    long openPause = -1;
  };

  bool WithinBounds(const nlohmann::json& e, bool newRun, std::string* why);
  void StartRun(int line);
  void EndRun();
  void OnMark(const nlohmann::json& e, double t);
  void OnTrigger(const nlohmann::json& e, double t);
  void OnSpawn(const nlohmann::json& e, double t);
  void OnDestroy(const nlohmann::json& e, double t);
  void OnSound(const nlohmann::json& e, double t);
  void OnAudio(const nlohmann::json& e, double t);
  void OnVideo(const nlohmann::json& e, double t);
  void OnEnabled(const nlohmann::json& e, double t);
  void OnWatch(const nlohmann::json& e, double t);
  void OnMaterial(const nlohmann::json& e, double t);
  void OnLog(const nlohmann::json& e, double t);
  void OnApp(const nlohmann::json& e, double t);

  // Sounds that ran out by `t` leave the active list with their own end.
  void Settle(Channel& channel, ChannelState& state, double t);
  void EndOldest(Channel& channel, ChannelState& state);
  void Cut(Channel& channel, ChannelState& state, size_t activeIndex, double t,
           const std::string& why);
  void CutOwn(Channel& channel, ChannelState& state, double t, const std::string& why);
  void UpdateOwnEnd(ChannelState& state);
  void ClosePause(Channel& channel, ChannelState& state, double t);
  void CloseVideo(const std::string& object, double t, const std::string& outcome,
                  bool cutShort = false);

  Timeline timeline_;
  Run* run_ = nullptr;
  long long lastFrame_ = -1;
  std::map<std::string, ChannelState> channels_;
  std::map<std::string, long> openVideo_;  // span index of the player's open phase
  std::map<std::string, bool> playWhenPrepared_;
  std::map<std::string, double> raycasterOff_;  // "object component" -> since
  std::vector<Span> blockedParts_;
  std::map<std::string, long> openWatch_;
  long openBackground_ = -1;
  std::set<std::string> rows_;
  std::string full_;
};

// Reads a JSON-lines trace into a timeline; blank lines are skipped. False with `error` as
// "NAME:LINE: why" at the first line that is not a trace event or crosses a bound (a line of
// kMaxLineBytes, a trace of kMaxTraceBytes, values nested kMaxNesting deep, and the
// builder's); `out` is then left as it was.
bool ReadTrace(std::istream& in, const std::string& name, Timeline& out, std::string* error);

}  // namespace timeline
