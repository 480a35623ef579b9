#include "Engine/Session/FrameClock.h"

#include <algorithm>

namespace eng {

double FrameClock::Tick(double now) {
  if (!started_) {
    started_ = true;
    last_ = now;
    return kNominal;
  }
  const double delta = now - last_;
  last_ = now;
  if (!(delta > 0)) return 0;  // backwards, or not a number
  return std::min(delta, kLongest);
}

}  // namespace eng
