#pragma once
// Animation clips: a length, a loop flag, keyframe tracks and named events at times. A track
// animates one property of one object, found by a path relative to the animator's object
// ("" for that object itself). Clips are plain data; an AnimatorController holds them.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/Value.h"

namespace eng {

// Position, scale and rotation are local; colour and alpha are the object's SpriteRenderer's;
// shown is the object's own active flag.
enum class AnimProperty {
  PositionX,
  PositionY,
  PositionZ,
  Scale,  // uniform
  ScaleX,
  ScaleY,
  ScaleZ,
  RotationZ,  // Euler z, degrees
  Color,
  Alpha,
  Shown,
};

// What a property writes to.
enum class AnimTarget { Transform, Sprite, Object };

struct AnimPropertyInfo {
  const char* name;  // as written in controller files: "position.x", "alpha", "shown"
  AnimProperty property;
  AnimTarget target;
  int width;  // numbers in one key's value
};

const AnimPropertyInfo& PropertyInfo(AnimProperty property);
// Null for a name no track can animate.
const AnimPropertyInfo* FindProperty(std::string_view name);
// "position.x, position.y, ..." for messages.
std::string PropertyNames();

struct AnimationKey {
  double time = 0;
  // The first `width` numbers count; a shown key holds 1 or 0.
  std::array<float, 4> value{};
};

struct AnimationTrack {
  std::string path;
  AnimProperty property = AnimProperty::PositionX;
  std::vector<AnimationKey> keys;  // by time; two keys at one time make a jump
};

struct AnimationEvent {
  double time = 0;
  std::string operation;
  Value argument;  // monostate: the operation takes no argument
};

struct AnimationClip {
  std::string name;
  double length = 1;
  bool loop = false;
  std::vector<AnimationTrack> tracks;
  std::vector<AnimationEvent> events;  // by time once the controller is built
};

// The track's value at clip time `time`: linear between keys (a step for shown), the first
// value before the first key, the last after the last. A key counts as reached from 1 µs
// before its time, so that a key on a whole number of frames takes effect on that frame.
std::array<float, 4> SampleTrack(const AnimationTrack& track, double time);

// Whether an event at `eventTime` is crossed by clip time moving from `from` (exclusive) to
// `to` (inclusive), with the same 1 µs allowance.
bool EventCrossed(double eventTime, double from, double to);

}  // namespace eng
