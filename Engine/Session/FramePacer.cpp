/*
 * Computes the wait after each frame from a deadline that moves one period at a time, and chooses
 * that period.
 */
#include "Engine/Session/FramePacer.h"

namespace eng {

void FramePacer::SetPeriod(double seconds) {
  period_ = seconds > 0 ? seconds : 0;
  started_ = false;
}

double FramePacer::WaitAfterFrame(double now) {
  if (!(period_ > 0)) return 0;
  if (!started_ || !(now >= deadline_ - period_)) {  // the first frame, or a clock gone back
    started_ = true;
    deadline_ = now;
  }
  deadline_ += period_;
  // At a 0.1 s period and deadline 1.0, finishing at 1.05 keeps the deadline; finishing at 1.25
  // moves it to 1.25.
  if (deadline_ < now - period_) deadline_ = now;
  return deadline_ > now ? deadline_ - now : 0;
}

double PacedPeriod(bool scriptedOrRecorded, double fixedStep, bool vsync, int displayHz) {
  constexpr double kUnreportedRate = 120;
  if (scriptedOrRecorded) return fixedStep > 0 ? fixedStep : 0;
  if (vsync) return 0;
  return 1.0 / (displayHz > 0 ? displayHz : kUnreportedRate);
}

}  // namespace eng
