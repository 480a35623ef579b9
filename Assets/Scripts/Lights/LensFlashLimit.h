#pragma once
// Holds the lens to at most three flashes in any one second, the general flash rule of WCAG
// 2.3.1: a flash is a pair of opposing changes in relative luminance of 10% or more where
// the darker state is below 0.80. The lens shows what it is asked to, but no part of it
// changes its luminance faster than kMostChangePerSecond: a change of 10% then takes at least
// 0.2 s, a flash 0.4 s, so no second holds more than two and a half. Slower looks (the
// colour swaps, the fades) pass unchanged except where they jump; a jump becomes a short fade.
//
// The parts are those the lens shader draws (GlRenderer's lens): the disc's bottom (colour A)
// and top (colour B), each its colour clamped to 0…1 times its alpha over a dark screen, and
// the glow's halo ring, the two colours' mean weighted by the halo's strength.
#include <cstdint>

#include "Engine/Core/Math.h"

struct LensLook {
  eng::Color a, b;
  float glow = 0;
};

class LensFlashLimit {
 public:
  static constexpr float kMostChangePerSecond = 0.5f;

  // Starts from what the lens shows now.
  void Begin(const LensLook& shown);
  bool begun() const { return begun_; }
  void End() { begun_ = false; }

  // What to show in `frame` (`dt` seconds after the last one) on the way to `target`; several
  // calls in one frame share that frame's change.
  const LensLook& Toward(const LensLook& target, int64_t frame, float dt);
  bool reached() const;
  const LensLook& target() const { return target_; }

  // The relative luminance of a colour as the lens draws it: clamped, times its alpha.
  static float Luminance(const eng::Color& c);

 private:
  bool begun_ = false;
  int64_t frame_ = -1;
  float frameBudget_ = 0;
  LensLook from_, shown_, target_;
};
