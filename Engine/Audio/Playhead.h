#pragma once
// A playback position derived from game time. Reading it is exact at any point of a frame
// and a source that just plays costs nothing per frame: only the moment and the position of
// the last start, pause or seek are kept.
#include <cmath>

#include "Engine/Core/Time.h"

namespace eng {

class Component;

// The game time a media component's positions follow: that of its own scene, 0 outside one.
double GameTimeOf(const Component& component);

class Playhead {
 public:
  void Start(double now, double from = 0) {
    anchor_ = from;
    since_ = now;
    running_ = true;
  }
  void Hold(double now) {
    anchor_ = Raw(now);
    running_ = false;
  }
  void Resume(double now) {
    since_ = now;
    running_ = true;
  }
  void Seek(double now, double position) {
    anchor_ = position;
    since_ = now;
  }
  void Reset() {
    anchor_ = 0;
    running_ = false;
  }

  // Unbounded: keeps growing past the end of the clip.
  double Raw(double now) const { return running_ ? anchor_ + (now - since_) : anchor_; }
  // The 1 µs rule of waits applies, so a clip of a whole number of frames ends on that frame.
  bool Reached(double now, double length) const { return Raw(now) >= length - kTimeEpsilon; }
  double Clamped(double now, double length) const {
    const double raw = Raw(now);
    return raw < length ? raw : length;
  }
  double Wrapped(double now, double length) const {
    if (length <= 0) return 0;
    const double raw = Raw(now);
    const double laps = std::floor((raw + kTimeEpsilon) / length);
    const double inside = raw - laps * length;
    return inside > 0 ? inside : 0;
  }

 private:
  double anchor_ = 0;  // position at `since_`
  double since_ = 0;
  bool running_ = false;
};

}  // namespace eng
