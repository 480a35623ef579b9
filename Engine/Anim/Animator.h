#pragma once
// The animation state machine component. It plays its controller's states in the scene's
// Animation phase (AnimationSystem), in the order the animators were enabled. Each frame:
// a pending trigger that a transition from the current state (or from any state) uses is
// consumed and the state changes; otherwise the state's clip advances by the frame's scaled
// delta, its tracks are applied and the events it crossed call their operations on every
// behaviour of this object. A non-looping clip that ends moves to its on-end state.
//
// A state change starts the new clip at time 0 and applies its first frame (and its time-0
// events) in the frame of the change; the time by which the old clip overran its end is
// dropped. A machine whose object is hidden (or that is disabled) does not advance and
// forgets its pending triggers; shown again, it starts over from its default state.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Anim/AnimatorController.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Ref.h"

namespace eng {

class SpriteRenderer;

class Animator : public ComponentOf<Animator> {
 public:
  Animator() = default;
  // A clone plays the same controller, from its default state.
  Animator(const Animator& other);

  const AnimatorControllerPtr& controller() const { return controller_; }
  // Starts over from the new controller's default state with no pending triggers.
  void SetController(AnimatorControllerPtr controller);

  // Emits trace `trigger` {"object", "name"} every time. The trigger stays pending until a
  // transition consumes it; on a hidden machine, or one without a controller, nothing else.
  void SetTrigger(const std::string& name);
  void ResetTrigger(const std::string& name);
  bool IsTriggerPending(std::string_view name) const;
  // Switches to that state at the machine's next step (this frame's Animation phase, or the
  // next frame's when called from one of its own clip events); warns of an unknown state.
  void Play(const std::string& stateName);

  // The current state's name ("" without a controller), and its clip time in seconds: within
  // the loop for a looping clip, held at the length once a non-looping clip has ended.
  const std::string& currentState() const;
  double stateTime() const;
  bool IsInState(std::string_view stateName) const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class AnimationSystem;
  struct TrackTarget {
    Ref<GameObject> object;
    Ref<SpriteRenderer> sprite;
  };

  void Step(double deltaTime);
  void Restart();
  // The state's first frame is applied at the machine's next step.
  void QueueEntry(int state);
  int TakeTriggeredTransition();
  void Enter(int state);
  void Advance(const AnimationClip& clip, double deltaTime);
  void AdvanceLooping(const AnimationClip& clip, double deltaTime);
  void BindTracks(int clip);
  bool ApplyTracks(const AnimationClip& clip, double time, uint64_t generation);
  bool FireEvents(const AnimationClip& clip, double from, double to, uint64_t generation);
  void Deliver(const AnimationEvent& event, const AnimationClip& clip);
  // Whether something done by a track or an event stopped or changed this machine.
  bool Interrupted(uint64_t generation) const;
  const AnimationClip& CurrentClip() const;

  AnimatorControllerPtr controller_;
  std::vector<uint8_t> pending_;       // per controller trigger
  std::vector<TrackTarget> targets_;   // per track of the current clip
  std::vector<uint8_t> warnedTracks_;  // per controller track: missing target reported
  int state_ = -1;
  double time_ = 0;
  bool entryPending_ = true;
  bool ended_ = false;
  bool running_ = false;
  // Changes with every state change, restart and controller change.
  uint64_t generation_ = 0;
};

void RegisterAnimTypes();

}  // namespace eng
