#include "Engine/Anim/AnimationClip.h"

#include "Engine/Core/Math.h"
#include "Engine/Core/Time.h"

namespace eng {

namespace {
constexpr AnimPropertyInfo kProperties[] = {
    {"position.x", AnimProperty::PositionX, AnimTarget::Transform, 1},
    {"position.y", AnimProperty::PositionY, AnimTarget::Transform, 1},
    {"position.z", AnimProperty::PositionZ, AnimTarget::Transform, 1},
    {"scale", AnimProperty::Scale, AnimTarget::Transform, 1},
    {"scale.x", AnimProperty::ScaleX, AnimTarget::Transform, 1},
    {"scale.y", AnimProperty::ScaleY, AnimTarget::Transform, 1},
    {"scale.z", AnimProperty::ScaleZ, AnimTarget::Transform, 1},
    {"rotation.z", AnimProperty::RotationZ, AnimTarget::Transform, 1},
    {"color", AnimProperty::Color, AnimTarget::Sprite, 4},
    {"alpha", AnimProperty::Alpha, AnimTarget::Sprite, 1},
    {"shown", AnimProperty::Shown, AnimTarget::Object, 1},
};

// The engine's 1 µs rule, with clip time measured from the clip's start.
bool Reached(double keyTime, double time) { return TimeHasPassed(time, 0, keyTime); }
}  // namespace

const AnimPropertyInfo& PropertyInfo(AnimProperty property) {
  for (const auto& p : kProperties)
    if (p.property == property) return p;
  return kProperties[0];
}

const AnimPropertyInfo* FindProperty(std::string_view name) {
  for (const auto& p : kProperties)
    if (name == p.name) return &p;
  return nullptr;
}

std::string PropertyNames() {
  std::string names;
  for (const auto& p : kProperties) {
    if (!names.empty()) names += ", ";
    names += p.name;
  }
  return names;
}

std::array<float, 4> SampleTrack(const AnimationTrack& track, double time) {
  const auto& keys = track.keys;
  if (keys.empty()) return {};
  size_t next = 0;  // the first key not reached yet
  while (next < keys.size() && Reached(keys[next].time, time)) ++next;
  if (next == 0) return keys.front().value;
  if (next == keys.size()) return keys.back().value;
  const AnimationKey& a = keys[next - 1];
  if (track.property == AnimProperty::Shown) return a.value;
  const AnimationKey& b = keys[next];
  const float t = Clamp01(static_cast<float>((time - a.time) / (b.time - a.time)));
  std::array<float, 4> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = Lerp(a.value[i], b.value[i], t);
  return out;
}

bool EventCrossed(double eventTime, double from, double to) {
  return !Reached(eventTime, from) && Reached(eventTime, to);
}

}  // namespace eng
