/*
 * Turns a trace, one JSON event a line, into a Timeline of runs. ReadTrace checks each line's size
 * and nesting, parses it and hands it to TimelineBuilder::Add, which checks the common fields and
 * the limits, opens a new run when the frame number goes back, and calls the handler for the
 * event's name. Handlers append to the current run and remember what is still open (sounds,
 * pauses, videos, watched values, disabled raycasters) in the builder's own state. EndRun closes
 * all that at the run's last time, so it must come before the next run begins or the timeline is
 * handed out.
 */
#include "Timeline/TimelineBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Engine/Core/JsonText.h"
#include "Engine/Storage/LineReader.h"

namespace timeline {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();
// A sound whose length the trace does not carry is drawn this long (or up to its cut).
constexpr double kUnknownLength = 0.25;
// Sounds of one channel followed at once, to be cut by a stop; past this the oldest ends
// where it would have ended by itself. No channel of a scene layers nearly as many.
constexpr size_t kMaxActiveSounds = 64;

using nlohmann::json;

// The pointer leads into `e` and is good only as long as the event is.
const json* Field(const json& e, const char* key) {
  auto it = e.find(key);
  return it == e.end() ? nullptr : &*it;
}
std::string Text(const json& e, const char* key) {
  const json* v = Field(e, key);
  return v && v->is_string() ? v->get<std::string>() : std::string();
}
// A missing or non-numeric field leaves `out` as it was, so OnSound can read the volume straight
// into a field that already holds its default.
bool Number(const json& e, const char* key, double& out) {
  const json* v = Field(e, key);
  if (!v || !v->is_number()) return false;
  out = v->get<double>();
  return std::isfinite(out);
}
// A value as a label: strings as they are, anything else as JSON.
std::string Shown(const json& v) {
  if (v.is_string()) return v.get<std::string>().empty() ? "(none)" : v.get<std::string>();
  if (v.is_null()) return "(absent)";
  return eng::JsonText(v);
}
std::string LastPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Three channels get alpha 1: [0.2, 0.4, 0.6] becomes (0.2, 0.4, 0.6, 1). The channels are
// collected aside first, so a bad one leaves `out` untouched.
bool ColorOf(const json& v, Rgba& out) {
  if (!v.is_array() || v.size() < 3 || v.size() > 4) return false;
  double c[4] = {0, 0, 0, 1};
  for (size_t i = 0; i < v.size(); ++i) {
    if (!v[i].is_number()) return false;
    c[i] = v[i].get<double>();
    if (!std::isfinite(c[i])) return false;
  }
  out = {c[0], c[1], c[2], c[3]};
  return true;
}

std::string Compact(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// The rows an event draws into, by the keys the picture's rows have.
std::vector<std::string> RowKeysOf(const std::string& ev, const json& e) {
  // The prefix keeps rows of different kinds apart when they share an object path.
  if (ev == "sound" || ev == "audio") return {"channel " + Text(e, "source")};
  if (ev == "video") return {"video " + Text(e, "object")};
  if (ev == "watch") return {"watch " + Text(e, "target")};
  std::vector<std::string> keys;
  const json* values = Field(e, "values");
  if (ev != "material" || !values || !values->is_object()) return keys;
  for (const auto& [property, v] : values->items())
    keys.push_back((v.is_number() ? "float " : "colour ") + Text(e, "object") + " " + property);
  return keys;
}

// Keeps only changes: 0.5 at 1 s, 0.5 at 2 s and 0.8 at 3 s leave steps at 1 and 3. A second value
// at the same time replaces the first, so no step has zero length.
template <class V>
void AddStep(std::vector<Step<V>>& steps, double t, const V& value) {
  if (!steps.empty() && steps.back().value == value) return;
  if (!steps.empty() && steps.back().t == t)
    steps.back().value = value;
  else
    steps.push_back({t, value});
}

}  // namespace

bool TimelineBuilder::Add(const json& e, int line, std::string* why) {
  if (!e.is_object()) {
    *why = "not a JSON object";
    return false;
  }
  const json* ev = Field(e, "ev");
  const json* frame = Field(e, "frame");
  double t = 0;
  if (!ev || !ev->is_string()) {
    *why = "no \"ev\" name";
    return false;
  }
  if (!Number(e, "t", t)) {
    *why = "no \"t\" time in seconds";
    return false;
  }
  if (!frame || !frame->is_number_integer()) {
    *why = "no \"frame\" number";
    return false;
  }
  if (!(t >= 0 && t <= kMaxTime)) {
    *why = "the time " + Compact(t) + " s is outside 0 to " + Compact(kMaxTime) + " s";
    return false;
  }
  const long long f = frame->get<long long>();
  // Frames 10, 11, 11 belong to one run; a 0 after them starts the next. The frame decides and not
  // the time.
  const bool newRun = !run_ || f < lastFrame_;
  // Must come before StartRun and the event count, so that a refused event neither opens a run nor
  // stretches one.
  if (!WithinBounds(e, newRun, why)) return false;
  if (newRun) StartRun(line);
  lastFrame_ = f;
  run_->end = std::max(run_->end, t);
  ++timeline_.events;

  using Handler = void (TimelineBuilder::*)(const json&, double);
  // An event whose name is not in this table still counts and still moves the end of the run.
  static const std::pair<const char*, Handler> kHandlers[] = {
      {"mark", &TimelineBuilder::OnMark},         {"sound", &TimelineBuilder::OnSound},
      {"audio", &TimelineBuilder::OnAudio},       {"video", &TimelineBuilder::OnVideo},
      {"enabled", &TimelineBuilder::OnEnabled},   {"watch", &TimelineBuilder::OnWatch},
      {"material", &TimelineBuilder::OnMaterial}, {"log", &TimelineBuilder::OnLog},
      {"trigger", &TimelineBuilder::OnTrigger},   {"spawn", &TimelineBuilder::OnSpawn},
      {"destroy", &TimelineBuilder::OnDestroy},   {"app", &TimelineBuilder::OnApp}};
  // Other events (prefs, files, probes...) have no row.
  for (const auto& [name, handler] : kHandlers)
    if (*ev == name) (this->*handler)(e, t);
  return true;
}

// The first limit passed is kept in full_, and from then on every event is refused with that same
// message. Rows are counted over the whole trace: a channel that returns in a later run is not
// counted again.
bool TimelineBuilder::WithinBounds(const json& e, bool newRun, std::string* why) {
  if (full_.empty() && timeline_.events >= kMaxEvents)
    full_ = "more than " + std::to_string(kMaxEvents) + " events";
  if (full_.empty() && newRun && timeline_.runs.size() >= static_cast<size_t>(kMaxRuns))
    full_ = "more than " + std::to_string(kMaxRuns) + " runs (scene loads)";
  if (full_.empty()) {
    // New keys are gathered before any is inserted, so an event's rows are accepted or refused
    // together; the search in `added` keeps a key repeated within one event from counting twice.
    std::vector<std::string> added;
    for (std::string& key : RowKeysOf(Text(e, "ev"), e))
      if (!rows_.count(key) && std::find(added.begin(), added.end(), key) == added.end())
        added.push_back(std::move(key));
    if (rows_.size() + added.size() > static_cast<size_t>(kMaxRows))
      full_ = "more than " + std::to_string(kMaxRows) +
              " rows (colours, floats, watched fields, audio channels, video players)";
    else
      rows_.insert(added.begin(), added.end());
  }
  if (full_.empty()) return true;
  *why = full_;
  return false;
}

// emplace_back may move the runs in memory, so the old run is closed through run_ first and the
// pointer is taken afresh afterwards.
void TimelineBuilder::StartRun(int line) {
  if (run_) EndRun();
  timeline_.runs.emplace_back();
  run_ = &timeline_.runs.back();
  run_->firstLine = line;
}

void TimelineBuilder::OnMark(const json& e, double t) {
  run_->marks.push_back({t, Text(e, "text")});
}
void TimelineBuilder::OnTrigger(const json& e, double t) {
  run_->triggers.push_back({t, Text(e, "name"), Text(e, "name") + " on " + Text(e, "object")});
}
void TimelineBuilder::OnSpawn(const json& e, double t) {
  run_->spawns.push_back(
      {t, LastPart(Text(e, "object")), Text(e, "object") + " from " + Text(e, "template")});
}
void TimelineBuilder::OnDestroy(const json& e, double t) {
  run_->destroys.push_back({t, LastPart(Text(e, "object")), Text(e, "object")});
}

// ---- sounds

void TimelineBuilder::Settle(Channel& channel, ChannelState& state, double t) {
  // Ends the sounds whose natural end has come. The test is written as !(end <= t) because an
  // unknown length is stored as NaN: every comparison with NaN is false, so such a sound stays
  // active until something cuts it. An endless one, at infinity, stays too.
  std::erase_if(state.active, [&](const Active& a) {
    if (!(a.naturalEnd <= t)) return false;
    channel.sounds[a.sound].end = a.naturalEnd;
    if (state.own.present && state.own.sound == a.sound) state.own.present = false;
    return true;
  });
}

void TimelineBuilder::EndOldest(Channel& channel, ChannelState& state) {
  // Sounds are appended as they start and erasing keeps their order, so the first entry is the
  // oldest. The own clip is passed over, since later pause, seek and loop events still need it.
  for (size_t i = 0; i < state.active.size(); ++i) {
    const Active& a = state.active[i];
    if (state.own.present && state.own.sound == a.sound) continue;
    Sound& s = channel.sounds[a.sound];
    s.end = std::isfinite(a.naturalEnd) ? a.naturalEnd : s.start + kUnknownLength;
    state.active.erase(state.active.begin() + static_cast<long>(i));
    return;
  }
}

void TimelineBuilder::Cut(Channel& channel, ChannelState& state, size_t i, double t,
                          const std::string& why) {
  Sound& s = channel.sounds[state.active[i].sound];
  // False only for NaN, the mark of an unknown length. Such a sound is drawn for at most
  // kUnknownLength and gets no cutBy: started at 2 s and stopped at 5 s, it ends at 2.25.
  if (state.active[i].naturalEnd == state.active[i].naturalEnd) {
    // Known (or endless) length: it sounded until now.
    s.end = t;
    s.cutBy = why;
  } else {
    s.end = std::min(t, s.start + kUnknownLength);
  }
  if (state.own.present && state.own.sound == state.active[i].sound) state.own.present = false;
  state.active.erase(state.active.begin() + static_cast<long>(i));
}

// Ends only the channel's own clip and leaves its one-shots sounding.
void TimelineBuilder::CutOwn(Channel& channel, ChannelState& state, double t,
                             const std::string& why) {
  if (!state.own.present) return;
  for (size_t i = 0; i < state.active.size(); ++i)
    if (state.active[i].sound == state.own.sound) {
      Cut(channel, state, i, t, why);
      return;
    }
  state.own.present = false;
}

// The anchor pairs a time with the clip position held at that time, and the end follows from it:
// position 3 of a 10 s clip at time 5 ends at 5 + 10 - 3 = 12. Call this after each change to the
// anchor, paused or loop, or Settle will end the clip at the old time.
void TimelineBuilder::UpdateOwnEnd(ChannelState& state) {
  const OwnClip& own = state.own;
  if (!own.present || !own.lengthKnown) return;
  for (Active& a : state.active)
    if (a.sound == own.sound)
      a.naturalEnd = own.paused || own.loop ? kForever : own.anchorT + own.length - own.anchorPos;
}

void TimelineBuilder::ClosePause(Channel& channel, ChannelState& state, double t) {
  if (state.openPause < 0) return;
  channel.pauses[static_cast<size_t>(state.openPause)].end = t;
  state.openPause = -1;
}

void TimelineBuilder::OnSound(const json& e, double t) {
  const std::string source = Text(e, "source");
  Channel& channel = run_->channels[source];
  ChannelState& state = channels_[source];
  // Sounds that ended before this event are closed first; otherwise a new play would mark a
  // finished clip as cut.
  Settle(channel, state, t);
  Sound s;
  s.start = s.end = t;
  s.clip = Text(e, "clip");
  s.mode = Text(e, "mode");
  Number(e, "volume", s.volume);
  double length = 0;
  // A negative length counts as unknown.
  s.lengthKnown = Number(e, "length", length) && length >= 0;
  const json* loop = Field(e, "loop");
  s.looping = loop && loop->is_boolean() && loop->get<bool>();
  const bool own = s.mode == "play";
  if (own) {
    // "play" replaces the channel's own clip and ends its pause, while any other mode is layered
    // on top. This must happen before state.own is overwritten below, or the old clip could no
    // longer be found.
    CutOwn(channel, state, t, "played again");
    ClosePause(channel, state, t);
  }
  if (state.active.size() >= kMaxActiveSounds) EndOldest(channel, state);
  // The sound is remembered by index because the vector may move its elements as it grows.
  const size_t index = channel.sounds.size();
  channel.sounds.push_back(s);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  state.active.push_back({index, !s.lengthKnown ? nan : s.looping ? kForever : t + length});
  if (own) {
    state.own = OwnClip{};
    state.own.present = true;
    state.own.sound = index;
    state.own.length = length;
    state.own.lengthKnown = s.lengthKnown;
    state.own.loop = s.looping;
    state.own.anchorT = t;
  }
}

void TimelineBuilder::OnAudio(const json& e, double t) {
  const std::string source = Text(e, "source");
  const std::string op = Text(e, "op");
  Channel& channel = run_->channels[source];
  ChannelState& state = channels_[source];
  // Brings the channel up to `t`, so that a stop at 5 s does not cut a clip that ended by itself
  // at 4 s.
  Settle(channel, state, t);
  OwnClip& own = state.own;
  const json* value = Field(e, "value");
  // A stop ends everything on the channel, one-shots included, whereas a clip change ends only the
  // own clip.
  if (op == "stop") {
    while (!state.active.empty()) Cut(channel, state, state.active.size() - 1, t, "stopped");
    ClosePause(channel, state, t);
  } else if (op == "clip") {
    CutOwn(channel, state, t, "clip changed");
    ClosePause(channel, state, t);
  } else if (op == "volume") {
    double v = 0;
    if (Number(e, "value", v)) AddStep(channel.volume, t, v);
  } else if (op == "pause") {
    // Pausing reaches only a playing own clip; one-shots keep sounding.
    if (own.present && !own.paused) {
      // The position must be read before the anchor and the paused flag change, since it is worked
      // out from them.
      own.anchorPos = own.Position(t);
      own.anchorT = t;
      own.paused = true;
      UpdateOwnEnd(state);
      state.openPause = static_cast<long>(channel.pauses.size());
      channel.pauses.push_back(
          {t, t, "paused", LastPart(channel.sounds[own.sound].clip) + " paused", "paused"});
    }
  } else if (op == "unpause") {
    // Only the anchor's time moves; the position stays where the pause left it. A 10 s clip paused
    // at position 3 and resumed at 9 s ends at 9 + 10 - 3 = 16.
    if (own.present && own.paused) {
      own.paused = false;
      own.anchorT = t;
      UpdateOwnEnd(state);
    }
    ClosePause(channel, state, t);
  } else if (op == "loop" && value && value->is_boolean()) {
    if (own.present && own.lengthKnown && own.length > 0) {
      // Keep the position heard: inside the clip, whichever way it now ends.
      const double pos = own.Position(t);
      // A looping clip's position can run past its length: 25 in a 10 s clip becomes 5. Without
      // the loop it is held to the length at most. This has to use the old loop flag, so the new
      // one is set afterwards.
      own.anchorPos = own.loop ? std::fmod(pos, own.length) : std::min(pos, own.length);
      own.anchorT = t;
    }
    own.loop = value->get<bool>();
    // Once true it stays true, so a sound that looped for a while is still recorded as looping.
    if (own.present)
      channel.sounds[own.sound].looping = own.loop || channel.sounds[own.sound].looping;
    UpdateOwnEnd(state);
  } else if (double to = 0; op == "seek" && Number(e, "value", to)) {
    if (own.present) {
      own.anchorPos = to;
      own.anchorT = t;
      UpdateOwnEnd(state);
    }
  }
}

// ---- video, input, watches, materials, warnings

void TimelineBuilder::CloseVideo(const std::string& object, double t, const std::string& outcome,
                                 bool cutShort) {
  // -1 marks a player with nothing open; closing it again does nothing, so callers need not check
  // first.
  auto it = openVideo_.find(object);
  if (it == openVideo_.end() || it->second < 0) return;
  Span& span = run_->videos[object][static_cast<size_t>(it->second)];
  span.end = t;
  if (!outcome.empty()) span.detail += ", " + outcome;
  span.cutShort = cutShort;
  it->second = -1;
}

void TimelineBuilder::OnVideo(const json& e, double t) {
  const std::string object = Text(e, "object");
  const std::string op = Text(e, "op");
  const std::string clip = Text(e, "clip");
  std::vector<Span>& spans = run_->videos[object];
  // Closes whatever the player still has open before adding the new span, so a player has at most
  // one open span. The span starts with zero length and gets its end from CloseVideo.
  auto open = [&](const char* kind, const std::string& what) {
    CloseVideo(object, t, "");
    openVideo_[object] = static_cast<long>(spans.size());
    spans.push_back({t, t, LastPart(clip), clip + " " + what, kind});
  };
  const long current = openVideo_.count(object) ? openVideo_[object] : -1;
  const Span* openSpan = current >= 0 ? &spans[static_cast<size_t>(current)] : nullptr;
  if (op == "prepare") {
    open("preparing", "preparing");
  } else if (op == "prepared") {
    CloseVideo(object, t, "prepared");
  } else if (op == "play") {
    open("playing", "playing");
  } else if (op == "end") {
    // An end that arrives while preparing, or with nothing open, is ignored.
    if (openSpan && openSpan->kind == "playing") CloseVideo(object, t, "ended");
  } else if (op == "stop" || op == "load") {
    // After "end" or "prepared" nothing is open, so a stop that follows does not mark the finished
    // span as skipped.
    if (openSpan)
      CloseVideo(object, t,
                 openSpan->kind == "playing" ? "skipped (stopped before its end)"
                                             : "stopped while preparing",
                 true);
  }
}

void TimelineBuilder::OnEnabled(const json& e, double t) {
  const std::string component = Text(e, "component");
  if (!EndsWith(component, "Raycaster")) return;
  const json* value = Field(e, "value");
  if (!value || !value->is_boolean()) return;
  const std::string key = Text(e, "object") + " " + component;
  auto it = raycasterOff_.find(key);
  if (!value->get<bool>()) {
    // A repeated "off" keeps the first time, so the stretch runs from when the raycaster really
    // went off. An "on" without an earlier "off" adds nothing.
    if (it == raycasterOff_.end()) raycasterOff_[key] = t;
  } else if (it != raycasterOff_.end()) {
    blockedParts_.push_back({it->second, t, "input blocked", key + " off", "blocked"});
    raycasterOff_.erase(it);
  }
}

// Each event ends the target's previous span at `t` and opens the next there, so the values of a
// target follow one another without gaps. Unlike AddStep, an equal value opens a new span too.
void TimelineBuilder::OnWatch(const json& e, double t) {
  const std::string target = Text(e, "target");
  const json* value = Field(e, "value");
  std::vector<Span>& spans = run_->watches[target];
  auto it = openWatch_.find(target);
  if (it != openWatch_.end() && it->second >= 0) spans[static_cast<size_t>(it->second)].end = t;
  const std::string label = value ? Shown(*value) : "(absent)";
  openWatch_[target] = static_cast<long>(spans.size());
  spans.push_back({t, t, label, target + " = " + label, "value"});
}

void TimelineBuilder::OnMaterial(const json& e, double t) {
  const json* values = Field(e, "values");
  if (!values || !values->is_object()) return;
  MaterialTrack& track = run_->materials[Text(e, "object")];
  for (const auto& [property, v] : values->items()) {
    Rgba c;
    if (v.is_number() && std::isfinite(v.get<double>()))
      AddStep(track.floats[property], t, v.get<double>());
    else if (ColorOf(v, c))
      AddStep(track.colors[property], t, c);
  }
}

void TimelineBuilder::OnLog(const json& e, double t) {
  const std::string level = Text(e, "level");
  if (level != "warning" && level != "error") return;
  const std::string message = Text(e, "message");
  const std::string context = Text(e, "context");
  run_->warnings.push_back(
      {t, message, "[" + level + "] " + message + (context.empty() ? "" : " (" + context + ")")});
}

void TimelineBuilder::OnApp(const json& e, double t) {
  const std::string state = Text(e, "state");
  // A repeated state changes nothing: the span keeps its first start and closes at the first
  // foreground event.
  if (state == "background" && openBackground_ < 0) {
    openBackground_ = static_cast<long>(run_->background.size());
    run_->background.push_back({t, t, "background", "the app in the background", "background"});
  } else if (state == "foreground" && openBackground_ >= 0) {
    run_->background[static_cast<size_t>(openBackground_)].end = t;
    openBackground_ = -1;
  }
}

// ---- the end of a run

void TimelineBuilder::EndRun() {
  const double end = run_->end;
  for (auto& [source, state] : channels_) {
    Channel& channel = run_->channels[source];
    // Settled first, so that a sound which ended by itself before the run did is not marked "scene
    // ended".
    Settle(channel, state, end);
    while (!state.active.empty()) Cut(channel, state, state.active.size() - 1, end, "scene ended");
    ClosePause(channel, state, end);
  }
  channels_.clear();
  // CloseVideo sets the entry to -1 but neither adds nor removes one, so the loop over the map
  // stays valid.
  for (auto& [object, index] : openVideo_)
    if (index >= 0) CloseVideo(object, end, "until the scene ended");
  openVideo_.clear();
  for (auto& [key, since] : raycasterOff_)
    blockedParts_.push_back({since, end, "input blocked", key + " off", "blocked"});
  raycasterOff_.clear();
  // One span for each stretch where any raycaster was off.
  std::sort(blockedParts_.begin(), blockedParts_.end(),
            [](const Span& a, const Span& b) { return a.start < b.start; });
  // The hover names the first few raycasters of a stretch, so a stretch of many stays short.
  constexpr int kNamed = 3;
  int named = 0;
  // With the parts sorted by start, each one either touches the last stretch or begins a new one:
  // 1 to 4 and 3 to 6 join into 1 to 6, and a part from 8 stays separate. max is needed because a
  // later part can end earlier, as 2 to 3 does inside 1 to 6.
  for (const Span& part : blockedParts_) {
    if (!run_->blocked.empty() && part.start <= run_->blocked.back().end) {
      Span& last = run_->blocked.back();
      last.end = std::max(last.end, part.end);
      // `named` is 1 for the part that opened the stretch. The second and third distinct names are
      // added, the fourth turns into ", and more", and after that `named` is above kNamed and
      // nothing further is appended.
      if (named <= kNamed && last.detail.find(part.detail) == std::string::npos)
        last.detail += ++named > kNamed ? ", and more" : ", " + part.detail;
    } else {
      run_->blocked.push_back(part);
      named = 1;
    }
  }
  blockedParts_.clear();
  if (openBackground_ >= 0) run_->background[static_cast<size_t>(openBackground_)].end = end;
  openBackground_ = -1;
  // A watched value holds until the run is over, so its last span is stretched to the end.
  for (auto& [target, index] : openWatch_)
    if (index >= 0) run_->watches[target][static_cast<size_t>(index)].end = end;
  openWatch_.clear();
}

// Closes the last run, which no later frame reset would do, and drops run_ before the vector it
// points into is moved out. rows_ and full_ are not reset here, so each trace takes a builder of
// its own, as in ReadTrace.
Timeline TimelineBuilder::Finish() {
  if (run_) EndRun();
  run_ = nullptr;
  lastFrame_ = -1;
  return std::move(timeline_);
}

namespace {
// How deep arrays and objects nest in a line of JSON, counted on its text so that a value
// too deep for the parser's callers is never built.
int NestingDepth(const std::string& line) {
  // Brackets inside strings do not count, and the character after a backslash is skipped so that
  // \" does not end the string. {"a":[1]} gives 2, {"a":"[["} gives 1.
  int depth = 0, deepest = 0;
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}
}  // namespace

// Stops at the first line that cannot be used and reports it as NAME:LINE: why. `out` is assigned
// only after the whole trace has been read, so on failure it keeps its old content.
bool ReadTrace(std::istream& in, const std::string& name, Timeline& out, std::string* error) {
  TimelineBuilder builder;
  eng::LineReader lines(in, kMaxLineBytes, kMaxTraceBytes);
  std::string line;
  for (;;) {
    const eng::LineReader::Result read = lines.Next(line);
    if (read == eng::LineReader::Result::End) break;
    std::string why;
    // The order matters: an overlong line or trace is reported before its text is looked at, blank
    // lines are skipped, and nesting is measured before the parser sees the line.
    if (read == eng::LineReader::Result::LineTooLong)
      why = "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
    else if (read == eng::LineReader::Result::TooLarge)
      why = "the trace is longer than " + std::to_string(kMaxTraceBytes) + " bytes";
    else if (line.find_first_not_of(" \t\r") == std::string::npos)
      continue;
    else if (NestingDepth(line) > kMaxNesting)
      why = "values nest deeper than " + std::to_string(kMaxNesting) + " levels";
    if (why.empty()) {
      // With exceptions turned off, bad text gives a discarded value instead of a throw. The
      // reason is preset to "not JSON", and Add replaces it when the line parsed but the event was
      // refused.
      const json event = json::parse(line, nullptr, false);
      why = "not JSON";
      if (!event.is_discarded() && builder.Add(event, lines.lineNumber(), &why)) continue;
    }
    if (error) *error = name + ":" + std::to_string(lines.lineNumber()) + ": " + why;
    return false;
  }
  out = builder.Finish();
  return true;
}

}  // namespace timeline
