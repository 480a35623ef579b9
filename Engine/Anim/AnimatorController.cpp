#include "Engine/Anim/AnimatorController.h"

#include <algorithm>
#include <cmath>

#include "Engine/Anim/LoadProblem.h"

namespace eng {

namespace {
// Shorter clips would make a looping clip wrap thousands of times in one frame.
constexpr double kShortestClip = 0.001;

std::string Quoted(std::string_view s) {
  std::string q = "\"";
  q.append(s);
  q += '"';
  return q;
}
}  // namespace

int AnimatorController::FindState(std::string_view name) const {
  for (size_t i = 0; i < states_.size(); ++i)
    if (states_[i].name == name) return static_cast<int>(i);
  return -1;
}

int AnimatorController::FindTrigger(std::string_view name) const {
  for (size_t i = 0; i < triggers_.size(); ++i)
    if (triggers_[i] == name) return static_cast<int>(i);
  return -1;
}

// Checks a description and turns its names into indices. Stops at the first problem.
class AnimatorControllerCompiler {
 public:
  explicit AnimatorControllerCompiler(std::string* problem) : problem_(problem) {}

  AnimatorControllerPtr Compile(AnimatorControllerDesc desc) {
    auto c = std::make_shared<AnimatorController>();
    c->name_ = std::move(desc.name);
    c->clips_ = std::move(desc.clips);
    if (!CheckClips(*c) || !AddStates(*c, desc.states) || !PickDefault(*c, desc.defaultState) ||
        !AddTransitions(*c, desc.transitions))
      return nullptr;
    return c;
  }

 private:
  bool Fail(const std::string& key, const std::string& why) const {
    return problem_.Fail(key, why);
  }

  bool CheckClips(AnimatorController& c) {
    for (size_t i = 0; i < c.clips_.size(); ++i) {
      AnimationClip& clip = c.clips_[i];
      const std::string key = "clips." + clip.name;
      if (clip.name.empty()) return Fail("clips", "a clip needs a name");
      for (size_t j = 0; j < i; ++j)
        if (c.clips_[j].name == clip.name) return Fail(key, "two clips of that name");
      if (!std::isfinite(clip.length) || clip.length < kShortestClip)
        return Fail(key + ".length", "must be a number of seconds, at least 0.001");
      for (size_t t = 0; t < clip.tracks.size(); ++t)
        if (!CheckTrack(clip.tracks[t], clip.length, key + ".tracks[" + std::to_string(t) + "]"))
          return false;
      for (size_t e = 0; e < clip.events.size(); ++e)
        if (!CheckEvent(clip.events[e], clip.length, key + ".events[" + std::to_string(e) + "]"))
          return false;
      std::stable_sort(
          clip.events.begin(), clip.events.end(),
          [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
      c.trackBase_.push_back(c.trackCount_);
      c.trackCount_ += static_cast<int>(clip.tracks.size());
      c.mostTracks_ = std::max(c.mostTracks_, static_cast<int>(clip.tracks.size()));
    }
    return true;
  }

  bool CheckTime(double time, double length, const std::string& key) {
    if (!std::isfinite(time) || time < 0 || time > length)
      return Fail(key, "time must be between 0 and the clip's length " + FormatSeconds(length));
    return true;
  }

  bool CheckTrack(const AnimationTrack& track, double length, const std::string& key) {
    if (!track.path.empty() && track.path.front() == '/')
      return Fail(key + ".path", "a track path is relative to the animator's object: no leading /");
    if (track.keys.empty()) return Fail(key + ".keys", "a track needs at least one key");
    const int width = PropertyInfo(track.property).width;
    for (size_t k = 0; k < track.keys.size(); ++k) {
      const std::string keyKey = key + ".keys[" + std::to_string(k) + "]";
      const AnimationKey& ak = track.keys[k];
      if (!CheckTime(ak.time, length, keyKey)) return false;
      if (k > 0 && ak.time < track.keys[k - 1].time)
        return Fail(keyKey, "keys must be in time order");
      for (int v = 0; v < width; ++v)
        if (!std::isfinite(ak.value[static_cast<size_t>(v)]))
          return Fail(keyKey, "values must be finite and fit a 32-bit float");
    }
    return true;
  }

  bool CheckEvent(const AnimationEvent& event, double length, const std::string& key) {
    if (!CheckTime(event.time, length, key + ".time")) return false;
    if (event.operation.empty()) return Fail(key + ".op", "an event needs an operation name");
    if (const double* d = std::get_if<double>(&event.argument); d && !std::isfinite(*d))
      return Fail(key + ".arg", "must be a finite number");
    return true;
  }

  bool AddStates(AnimatorController& c, const std::vector<AnimatorStateDesc>& states) {
    if (states.empty()) return Fail("states", "a controller needs at least one state");
    for (size_t i = 0; i < states.size(); ++i) {
      const std::string key = "states[" + std::to_string(i) + "]";
      const AnimatorStateDesc& s = states[i];
      if (s.name.empty()) return Fail(key + ".name", "a state needs a name");
      if (s.name == kAnyState) return Fail(key + ".name", "\"any\" stands for every state");
      if (c.FindState(s.name) >= 0)
        return Fail(key + ".name", "two states named " + Quoted(s.name));
      const int clip = FindClip(c, s.clip);
      if (clip < 0) return Fail(key + ".clip", "unknown clip " + Quoted(s.clip));
      c.states_.push_back({s.name, clip, {}, -1});
    }
    return true;
  }

  static int FindClip(const AnimatorController& c, std::string_view name) {
    for (size_t i = 0; i < c.clips_.size(); ++i)
      if (c.clips_[i].name == name) return static_cast<int>(i);
    return -1;
  }

  bool PickDefault(AnimatorController& c, const std::string& name) {
    if (name.empty()) {
      c.defaultState_ = 0;
      return true;
    }
    c.defaultState_ = c.FindState(name);
    if (c.defaultState_ < 0) return Fail("default", "unknown state " + Quoted(name));
    return true;
  }

  bool AddTransitions(AnimatorController& c, const std::vector<AnimatorTransitionDesc>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string key = "transitions[" + std::to_string(i) + "]";
      const AnimatorTransitionDesc& t = list[i];
      const bool any = t.from == kAnyState;
      const int from = any ? -1 : c.FindState(t.from);
      if (!any && from < 0) return Fail(key + ".from", "unknown state " + Quoted(t.from));
      const int to = c.FindState(t.to);
      if (to < 0) return Fail(key + ".to", "unknown state " + Quoted(t.to));
      if (t.onEnd == !t.trigger.empty())
        return Fail(key, "a transition has either a \"trigger\" or \"onEnd\": true");
      if (t.onEnd && !any && c.clips_[c.states_[from].clip].loop)
        return Fail(key + ".onEnd",
                    "state " + Quoted(t.from) + " plays a looping clip, which never ends");
      const int trigger = t.onEnd ? -1 : InternTrigger(c, t.trigger);
      const int index = static_cast<int>(c.transitions_.size());
      c.transitions_.push_back({to, trigger});
      for (int s = 0; s < static_cast<int>(c.states_.size()); ++s) {
        AnimatorController::State& state = c.states_[s];
        const bool leaves = any ? (s != to || t.toSelf) : s == from;
        if (!leaves) continue;
        if (trigger >= 0) state.triggerTransitions.push_back(index);
        else if (state.onEndState < 0 && !c.clips_[state.clip].loop) state.onEndState = to;
      }
    }
    return true;
  }

  static int InternTrigger(AnimatorController& c, const std::string& name) {
    const int found = c.FindTrigger(name);
    if (found >= 0) return found;
    c.triggers_.push_back(name);
    return static_cast<int>(c.triggers_.size()) - 1;
  }

  static std::string FormatSeconds(double s) {
    std::string text = std::to_string(s);
    while (text.size() > 1 && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
  }

  LoadProblem problem_;
};

AnimatorControllerPtr CompileAnimatorController(AnimatorControllerDesc desc, std::string* problem) {
  return AnimatorControllerCompiler(problem).Compile(std::move(desc));
}

AnimatorControllerPtr BuildAnimatorController(AnimatorControllerDesc desc, std::string* error) {
  const std::string name = desc.name;
  std::string problem;
  AnimatorControllerPtr c = CompileAnimatorController(std::move(desc), &problem);
  if (!c && error) *error = "animation controller " + Quoted(name) + ": " + problem;
  return c;
}

}  // namespace eng
