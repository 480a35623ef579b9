#pragma once
// The frame delta a window's loop hands to the session: the time measured between frames,
// clamped, so a stall (a dragged window, a debugger, a slow disk) never makes game time
// jump by more than a tenth of a second, and a clock that goes backwards never runs it
// backwards. The first frame has nothing to measure and takes one nominal frame.
namespace eng {

class FrameClock {
 public:
  static constexpr double kNominal = 1.0 / 60;
  static constexpr double kLongest = 0.1;

  // `now` in seconds from any fixed origin; the clamped seconds since the previous call.
  double Tick(double now);

 private:
  bool started_ = false;
  double last_ = 0;
};

}  // namespace eng
