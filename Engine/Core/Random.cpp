/*
 * Expands one 64-bit seed into four state words and derives floats, bounded values and points in a
 * ball from them. Every draw passes through NextU64, so results depend on the seed and on the
 * order of calls alone. SceneRandom falls back to one shared generator when no scene is current.
 */
#include "Engine/Core/Random.h"

#include "Engine/Core/Scene.h"

namespace eng {

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

void Random::Seed(uint64_t seed) {
  for (auto& s : s_) s = SplitMix(seed);
}

uint64_t Random::NextU64() {
  // xoshiro256**
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

float Random::Value() { return static_cast<float>(NextU64() >> 40) / static_cast<float>(1 << 24); }

int Random::Range(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // Widened before subtracting, because the span of INT_MIN to INT_MAX does not fit an int.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(maxExclusive) - min);
  // Rejection keeps every value equally likely.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do r = NextU64();
  while (r >= limit);
  return static_cast<int>(min + static_cast<int64_t>(r % span));
}

float Random::Range(float min, float max) {
  // Dividing by 2^24 - 1 instead of 2^24 lets u reach exactly 1, so max itself can come up.
  const float u = static_cast<float>(NextU64() >> 40) / static_cast<float>((1 << 24) - 1);
  return min + (max - min) * u;
}

Vec3 Random::InsideUnitSphere() {
  for (;;) {
    const Vec3 p{Range(-1.f, 1.f), Range(-1.f, 1.f), Range(-1.f, 1.f)};
    if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) return p;
  }
}

Random& SceneRandom() {
  static Random fallback;
  Scene* scene = Scene::Current();
  return scene ? scene->random() : fallback;
}

}  // namespace eng
