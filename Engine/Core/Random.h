#pragma once
// Seeded random numbers with our own generator and distributions, so that a seed gives the
// same run on every compiler and standard library (the browser build uses another one).
#include <cstdint>

#include "Engine/Core/Math.h"

namespace eng {

class Random {
 public:
  explicit Random(uint64_t seed = 1) { Seed(seed); }
  void Seed(uint64_t seed);
  uint64_t NextU64();
  // A float in [0, 1).
  float Value();
  // An integer in [min, maxExclusive); min when the range is empty.
  int Range(int min, int maxExclusive);
  // A float in [min, max].
  float Range(float min, float max);
  // A uniform point inside the unit ball.
  Vec3 InsideUnitSphere();

 private:
  uint64_t s_[4]{};
};

// The current scene's generator, for behaviours.
Random& SceneRandom();

}  // namespace eng
