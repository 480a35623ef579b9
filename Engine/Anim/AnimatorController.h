#pragma once
// An animation state machine's data: clips, states (each playing a clip), a default state
// and transitions that fire on a named trigger or when a non-looping clip ends. Built once
// (from a controller file or in code), checked completely, then shared read-only by every
// Animator that plays it; everything a frame needs is looked up by index here.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Anim/AnimationClip.h"

namespace eng {

// A controller described by names, as a file or a test writes it.
struct AnimatorStateDesc {
  std::string name;
  std::string clip;
};

inline constexpr std::string_view kAnyState = "any";

struct AnimatorTransitionDesc {
  std::string from;  // a state's name, or "any"
  std::string to;
  std::string trigger;  // fires when this trigger is pending...
  bool onEnd = false;   // ...or when the `from` state's clip ends
  bool toSelf = false;  // lets an "any" transition re-enter the state it leaves
};

struct AnimatorControllerDesc {
  std::string name;
  std::vector<AnimationClip> clips;
  std::vector<AnimatorStateDesc> states;
  std::string defaultState;  // empty: the first state
  std::vector<AnimatorTransitionDesc> transitions;
};

class AnimatorController {
 public:
  struct State {
    std::string name;
    int clip = 0;
    // Trigger transitions that can leave this state, in the order they were written.
    std::vector<int> triggerTransitions;
    int onEndState = -1;  // where the clip's end leads, or -1
  };
  struct Transition {
    int to = 0;
    int trigger = -1;  // -1: an on-end transition
  };

  const std::string& name() const { return name_; }
  const std::vector<AnimationClip>& clips() const { return clips_; }
  const std::vector<State>& states() const { return states_; }
  const std::vector<Transition>& transitions() const { return transitions_; }
  const std::vector<std::string>& triggers() const { return triggers_; }
  int defaultState() const { return defaultState_; }
  // -1 when there is none of that name.
  int FindState(std::string_view name) const;
  int FindTrigger(std::string_view name) const;
  // The most tracks any one clip has, and a number per track of the whole controller.
  int mostTracks() const { return mostTracks_; }
  int trackCount() const { return trackCount_; }
  int TrackNumber(int clip, int track) const { return trackBase_[clip] + track; }

 private:
  friend class AnimatorControllerCompiler;
  std::string name_;
  std::vector<AnimationClip> clips_;
  std::vector<State> states_;
  std::vector<Transition> transitions_;
  std::vector<std::string> triggers_;
  std::vector<int> trackBase_;
  int defaultState_ = 0;
  int mostTracks_ = 0;
  int trackCount_ = 0;
};

using AnimatorControllerPtr = std::shared_ptr<const AnimatorController>;

// The controller, or null with one message naming the problem and where it is, like
// `transitions[1].to: unknown state "idel"`.
AnimatorControllerPtr CompileAnimatorController(AnimatorControllerDesc desc, std::string* problem);

// For controllers made in code: the message also names the controller.
AnimatorControllerPtr BuildAnimatorController(AnimatorControllerDesc desc, std::string* error);

}  // namespace eng
