#include "Engine/Anim/Animator.h"

#include <cmath>
#include <limits>
#include <span>

#include "Engine/Anim/AnimationSystem.h"
#include "Engine/Anim/AnimatorControllerFile.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

namespace {
constexpr double kBeforeStart = -std::numeric_limits<double>::infinity();
constexpr double kPastEnd = std::numeric_limits<double>::infinity();

void ApplyTransformTrack(AnimProperty property, Transform& t, float v) {
  Vec3 p = t.localPosition();
  Vec3 s = t.localScale();
  Vec3 e = t.localEulerAngles();
  switch (property) {
    case AnimProperty::PositionX: p.x = v; break;
    case AnimProperty::PositionY: p.y = v; break;
    case AnimProperty::PositionZ: p.z = v; break;
    case AnimProperty::Scale: s = {v, v, v}; break;
    case AnimProperty::ScaleX: s.x = v; break;
    case AnimProperty::ScaleY: s.y = v; break;
    case AnimProperty::ScaleZ: s.z = v; break;
    case AnimProperty::RotationZ: e.z = v; break;
    default: return;
  }
  t.SetLocalPosition(p);
  t.SetLocalScale(s);
  t.SetLocalEulerAngles(e);
}

void ApplySpriteTrack(AnimProperty property, SpriteRenderer& sprite,
                      const std::array<float, 4>& v) {
  Color c = sprite.color();
  if (property == AnimProperty::Color) c = {v[0], v[1], v[2], v[3]};
  else c.a = v[0];
  sprite.SetColor(c);
}

const std::string& NoState() {
  static const std::string none;
  return none;
}

std::string PathOf(const Component& c) {
  return c.gameObject() ? c.gameObject()->Path() : std::string("(no object)");
}
}  // namespace

Animator::Animator(const Animator& other) : ComponentOf<Animator>(other) {
  SetController(other.controller_);
}

void Animator::SetController(AnimatorControllerPtr controller) {
  if (controller == controller_) return;
  controller_ = std::move(controller);
  const AnimatorController* c = controller_.get();
  // Sized here once, so that frames and state changes never allocate.
  pending_.assign(c ? c->triggers().size() : 0, 0);
  targets_.clear();
  targets_.reserve(c ? static_cast<size_t>(c->mostTracks()) : 0);
  warnedTracks_.assign(c ? static_cast<size_t>(c->trackCount()) : 0, 0);
  Restart();
}

void Animator::Restart() { QueueEntry(controller_ ? controller_->defaultState() : -1); }

void Animator::QueueEntry(int state) {
  ++generation_;
  state_ = state;
  time_ = 0;
  ended_ = false;
  entryPending_ = true;
}

void Animator::OnEnable() {
  running_ = true;
  Restart();
  if (Scene* s = scene()) s->System<AnimationSystem>().Add(*this);
}

void Animator::OnDisable() {
  running_ = false;
  Restart();
  std::fill(pending_.begin(), pending_.end(), 0);
  if (Scene* s = scene())
    if (AnimationSystem* system = s->FindSystem<AnimationSystem>()) system->Remove(*this);
}

void Animator::SetTrigger(const std::string& name) {
  if (Trace::Enabled())
    Trace::Emit("trigger", {{"object", Trace::PathOf(gameObject())}, {"name", name}});
  // Not `running_`: a behaviour on the same object may set a trigger when the object is
  // shown, before this machine's own "when enabled" call.
  if (!controller_ || !isActiveAndEnabled()) return;
  if (const int t = controller_->FindTrigger(name); t >= 0) pending_[static_cast<size_t>(t)] = 1;
}

void Animator::ResetTrigger(const std::string& name) {
  if (!controller_) return;
  if (const int t = controller_->FindTrigger(name); t >= 0) pending_[static_cast<size_t>(t)] = 0;
}

bool Animator::IsTriggerPending(std::string_view name) const {
  const int t = controller_ ? controller_->FindTrigger(name) : -1;
  return t >= 0 && pending_[static_cast<size_t>(t)] != 0;
}

void Animator::Play(const std::string& stateName) {
  if (!controller_) {
    Log::Warning(
        "Animator on " + PathOf(*this) + " has no controller to play \"" + stateName + "\".", this);
    return;
  }
  const int s = controller_->FindState(stateName);
  if (s < 0) {
    Log::Warning("Animation controller " + controller_->name() + " has no state \"" + stateName +
                     "\" (played on " + PathOf(*this) + ").",
                 this);
    return;
  }
  if (isActiveAndEnabled()) QueueEntry(s);  // a hidden one starts over from default when shown
}

const std::string& Animator::currentState() const {
  if (!controller_ || state_ < 0) return NoState();
  return controller_->states()[static_cast<size_t>(state_)].name;
}

double Animator::stateTime() const { return time_ < 0 ? 0 : time_; }

bool Animator::IsInState(std::string_view stateName) const {
  return controller_ && state_ >= 0 && currentState() == stateName;
}

// --- the frame

void Animator::Step(double deltaTime) {
  if (!controller_ || !running_ || !IsAlive()) return;
  // Held for the whole step: an event may replace the controller that the clip belongs to.
  const AnimatorControllerPtr keep = controller_;
  if (const int next = TakeTriggeredTransition(); next >= 0) return Enter(next);
  if (entryPending_) return Enter(state_);
  const AnimationClip& clip = CurrentClip();
  if (clip.loop) AdvanceLooping(clip, deltaTime);
  else Advance(clip, deltaTime);
}

int Animator::TakeTriggeredTransition() {
  const AnimatorController& c = *controller_;
  for (const int index : c.states()[static_cast<size_t>(state_)].triggerTransitions) {
    const AnimatorController::Transition& t = c.transitions()[static_cast<size_t>(index)];
    uint8_t& pending = pending_[static_cast<size_t>(t.trigger)];
    if (!pending) continue;
    pending = 0;
    return t.to;
  }
  return -1;
}

void Animator::Enter(int state) {
  QueueEntry(state);
  entryPending_ = false;
  const uint64_t generation = generation_;
  const AnimationClip& clip = CurrentClip();
  BindTracks(controller_->states()[static_cast<size_t>(state)].clip);
  if (ApplyTracks(clip, 0, generation)) FireEvents(clip, kBeforeStart, 0, generation);
}

void Animator::Advance(const AnimationClip& clip, double deltaTime) {
  if (ended_) return;  // holds its last frame without writing it again
  const uint64_t generation = generation_;
  const double from = time_;
  const bool ends = TimeHasPassed(from + deltaTime, 0, clip.length);
  time_ = ends ? clip.length : from + deltaTime;
  if (!ApplyTracks(clip, time_, generation) || !FireEvents(clip, from, time_, generation)) return;
  if (!ends) return;
  ended_ = true;
  const int next = controller_->states()[static_cast<size_t>(state_)].onEndState;
  if (next >= 0) Enter(next);
}

void Animator::AdvanceLooping(const AnimationClip& clip, double deltaTime) {
  const uint64_t generation = generation_;
  const double from = time_;
  const double to = from + deltaTime;
  // Whole loops completed in this frame; a loop end within 1 µs counts as reached.
  const double wraps = std::floor((to + kTimeEpsilon) / clip.length);
  time_ = to - wraps * clip.length;
  if (!ApplyTracks(clip, time_, generation)) return;
  if (wraps < 1) {
    FireEvents(clip, from, to, generation);
    return;
  }
  if (clip.events.empty() || !FireEvents(clip, from, kPastEnd, generation)) return;
  for (double loop = 1; loop < wraps; ++loop)
    if (!FireEvents(clip, kBeforeStart, kPastEnd, generation)) return;
  FireEvents(clip, kBeforeStart, time_, generation);
}

void Animator::BindTracks(int clipIndex) {
  const AnimationClip& clip = controller_->clips()[static_cast<size_t>(clipIndex)];
  GameObject* self = gameObject();
  targets_.resize(clip.tracks.size());
  for (size_t i = 0; i < clip.tracks.size(); ++i) {
    const AnimationTrack& track = clip.tracks[i];
    GameObject* object = track.path.empty() ? self : self->Find(track.path);
    const bool wantsSprite = PropertyInfo(track.property).target == AnimTarget::Sprite;
    SpriteRenderer* sprite =
        object && wantsSprite ? object->GetComponent<SpriteRenderer>() : nullptr;
    targets_[i] = {Ref<GameObject>(object), Ref<SpriteRenderer>(sprite)};
    if (object && (sprite || !wantsSprite)) continue;
    uint8_t& warned = warnedTracks_[static_cast<size_t>(
        controller_->TrackNumber(clipIndex, static_cast<int>(i)))];
    if (warned) continue;
    warned = 1;
    Log::Warning(
        "Animation track " + std::string(PropertyInfo(track.property).name) + " \"" + track.path +
            "\" of clip " + clip.name + " finds no " +
            (object ? "SpriteRenderer on " + object->Path() : "object under " + self->Path()) +
            "; it is skipped.",
        this);
  }
}

bool Animator::ApplyTracks(const AnimationClip& clip, double time, uint64_t generation) {
  for (size_t i = 0; i < clip.tracks.size(); ++i) {
    const AnimationTrack& track = clip.tracks[i];
    GameObject* object = targets_[i].object.get();
    if (!object) continue;
    const std::array<float, 4> v = SampleTrack(track, time);
    switch (PropertyInfo(track.property).target) {
      case AnimTarget::Transform:
        ApplyTransformTrack(track.property, object->transform(), v[0]);
        break;
      case AnimTarget::Sprite:
        if (SpriteRenderer* sprite = targets_[i].sprite.get())
          ApplySpriteTrack(track.property, *sprite, v);
        break;
      case AnimTarget::Object:
        // Showing or hiding runs lifecycle calls, which may stop or change this machine.
        object->SetActive(v[0] >= 0.5f);
        if (Interrupted(generation)) return false;
        break;
    }
  }
  return true;
}

bool Animator::FireEvents(const AnimationClip& clip, double from, double to, uint64_t generation) {
  for (const AnimationEvent& event : clip.events) {
    if (!EventCrossed(event.time, from, to)) continue;
    Deliver(event, clip);
    if (Interrupted(generation)) return false;
  }
  return true;
}

void Animator::Deliver(const AnimationEvent& event, const AnimationClip& clip) {
  const bool hasArgument = !std::holds_alternative<std::monostate>(event.argument);
  const std::span<const Value> args(&event.argument, hasArgument ? 1 : 0);
  GameObject* self = gameObject();
  int receivers = 0;
  // Index loop: an operation may add components to this object.
  for (size_t i = 0; i < self->components().size(); ++i) {
    Component* c = self->components()[i].get();
    if (!c->IsAlive() || !dynamic_cast<Behaviour*>(c)) continue;
    if (CallOperation(*c, event.operation, args)) ++receivers;
  }
  if (receivers > 0) return;
  Log::Warning("Animation event " + event.operation + " of clip " + clip.name +
                   " has no receiver on " + self->Path() + ".",
               this);
}

bool Animator::Interrupted(uint64_t generation) const {
  return !IsAlive() || !running_ || generation != generation_;
}

const AnimationClip& Animator::CurrentClip() const {
  const auto& state = controller_->states()[static_cast<size_t>(state_)];
  return controller_->clips()[static_cast<size_t>(state.clip)];
}

void RegisterAnimTypes() {
  TypeRegistrar<Animator>("Animator", [](TypeBuilder<Animator>& type) {
    type.Property("controller", &Animator::controller, &Animator::SetController)
        .Property("enabled", &Animator::enabled, &Animator::SetEnabled)
        .Operation("SetTrigger", &Animator::SetTrigger)
        .Operation("ResetTrigger", &Animator::ResetTrigger)
        .Operation("Play", &Animator::Play);
  });
}

}  // namespace eng
