#pragma once
// Game time advances by the frame's delta times the time scale, the unscaled clock by the
// delta alone; both in double precision.
#include <cstdint>

namespace eng {

// Waits, delayed calls and tweens end in the first frame at which their time has passed,
// allowing this much rounding, so that a whole number of frames ends on that frame.
inline constexpr double kTimeEpsilon = 1e-6;

class Clock {
 public:
  void Advance(double unscaledDelta) {
    unscaledDelta_ = unscaledDelta;
    delta_ = unscaledDelta * timeScale_;
    unscaled_ += unscaledDelta;
    time_ += delta_;
    ++frame_;
  }
  double time() const { return time_; }
  double unscaledTime() const { return unscaled_; }
  double deltaTime() const { return delta_; }
  double unscaledDeltaTime() const { return unscaledDelta_; }
  double timeScale() const { return timeScale_; }
  void SetTimeScale(double scale) { timeScale_ = scale < 0 ? 0 : scale; }
  int64_t frame() const { return frame_; }

 private:
  double time_ = 0, unscaled_ = 0, delta_ = 0, unscaledDelta_ = 0, timeScale_ = 1;
  int64_t frame_ = 0;
};

// Has `seconds` of the clock passed since `start`, within the rounding allowance?
inline bool TimeHasPassed(double now, double start, double seconds) {
  return now - start >= seconds - kTimeEpsilon;
}

// The clock of the current scene, for behaviours.
namespace Time {
double time();
double unscaledTime();
float deltaTime();
double timeScale();
void SetTimeScale(double scale);
int64_t frameCount();
}  // namespace Time

}  // namespace eng
