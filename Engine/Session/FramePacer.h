#pragma once
// Holds a loop that draws faster than it should to one frame a period of real time: a window
// without vsync draws as fast as it can (900 frames a second offscreen), which would play a
// script or a recording many times too fast, and spin a core for a person's own play.
// Deadlines advance by the period from the first frame, so frames keep real time on average;
// a frame late by more than a period starts the count anew instead of running a burst of
// frames to catch up.
namespace eng {

class FramePacer {
 public:
  // 0 or less: frames are not held.
  void SetPeriod(double seconds);
  double period() const { return period_; }
  // `now` (seconds from any fixed origin) as a frame has been drawn: the seconds to wait
  // before the next one starts.
  double WaitAfterFrame(double now);

 private:
  double period_ = 0;
  bool started_ = false;
  double deadline_ = 0;
};

// The period a window's frames are held to: a script played or a recording made goes at its
// fixed step in real time (a display above 60 Hz, or none with vsync, would play it faster); a
// person's own play is left to vsync where there is one, else held to the display's rate, or
// to 120 frames a second where the display reports none. 0: not held.
double PacedPeriod(bool scriptedOrRecorded, double fixedStep, bool vsync, int displayHz);

}  // namespace eng
