#include "Assets/Scripts/Lights/LensFlashLimit.h"

#include <algorithm>
#include <cmath>

namespace {

float Linear(float channel) {
  const float c = eng::Clamp01(channel);
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float HaloStrength(float glow) { return 1.f - std::exp(-std::max(glow, 0.f) * 0.35f); }

struct Parts {
  float bottom, top, halo;
};

Parts PartsOf(const LensLook& look) {
  const float bottom = LensFlashLimit::Luminance(look.a);
  const float top = LensFlashLimit::Luminance(look.b);
  return {bottom, top, HaloStrength(look.glow) * (bottom + top) / 2};
}

LensLook Between(const LensLook& from, const LensLook& to, float t) {
  return {from.a + (to.a - from.a) * t, from.b + (to.b - from.b) * t,
          from.glow + (to.glow - from.glow) * t};
}

bool Within(const Parts& from, const Parts& to, float most) {
  return std::fabs(to.bottom - from.bottom) <= most && std::fabs(to.top - from.top) <= most &&
         std::fabs(to.halo - from.halo) <= most;
}

}  // namespace

float LensFlashLimit::Luminance(const eng::Color& c) {
  const float rgb = 0.2126f * Linear(c.r) + 0.7152f * Linear(c.g) + 0.0722f * Linear(c.b);
  return rgb * eng::Clamp01(c.a);
}

void LensFlashLimit::Begin(const LensLook& shown) {
  begun_ = true;
  frame_ = -1;
  from_ = shown_ = target_ = shown;
}

const LensLook& LensFlashLimit::Toward(const LensLook& target, int64_t frame, float dt) {
  if (frame != frame_) {
    frame_ = frame;
    from_ = shown_;
    frameBudget_ = kMostChangePerSecond * std::max(dt, 0.f);
  }
  target_ = target;
  const Parts from = PartsOf(from_);
  if (Within(from, PartsOf(target), frameBudget_)) {
    shown_ = target;
    return shown_;
  }
  // The furthest point towards the target that keeps every part within the frame's change.
  float ok = 0, over = 1;
  for (int i = 0; i < 16; ++i) {
    const float mid = (ok + over) / 2;
    (Within(from, PartsOf(Between(from_, target, mid)), frameBudget_) ? ok : over) = mid;
  }
  shown_ = Between(from_, target, ok);
  return shown_;
}

bool LensFlashLimit::reached() const {
  return shown_.a == target_.a && shown_.b == target_.b && shown_.glow == target_.glow;
}
