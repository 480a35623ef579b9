#pragma once
// A lens of the test's own: a light quad whose material has the three gradient properties,
// a hidden eye sprite under it, and the animator on the light with both left to its
// creation fallbacks. Every named colour is distinct, so a wrong pick shows.
#include <gtest/gtest.h>

#include <memory>

#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Engine/Render/Renderer.h"
#include "tests/Support/SceneFixture.h"

namespace lights_test {

inline testing::AssertionResult Near(const eng::Color& actual, const eng::Color& expected,
                                     float tolerance = 1e-5f) {
  const float d[] = {actual.r - expected.r, actual.g - expected.g, actual.b - expected.b,
                     actual.a - expected.a};
  for (float v : d)
    if (v > tolerance || v < -tolerance)
      return testing::AssertionFailure()
             << "(" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a
             << ") is not (" << expected.r << ", " << expected.g << ", " << expected.b << ", "
             << expected.a << ")";
  return testing::AssertionSuccess();
}

inline eng::Color Mix(const eng::Color& a, const eng::Color& b, float t) { return a + (b - a) * t; }

class LensFixture : public eng::test::SceneFixture {
 protected:
  LensFixture() {
    lens = Object("Lens");
    light = Add<eng::MeshRenderer>(lens);
    asset = std::make_shared<eng::Material>("LensAsset");
    asset->SetColor("_GradientColorA", {});
    asset->SetColor("_GradientColorB", {});
    asset->SetFloat("_GlowIntensity", 0);
    light->SetSharedMaterials({asset});
    eyeObject = Object("Eye", lens, false);
    eye = Add<eng::SpriteRenderer>(eyeObject);
    animator = Add<LightEyeAnimator>(lens);
    animator->red = {1, 0, 0, 1};
    animator->orange = {1, 0.5f, 0, 1};
    animator->yellow = {1, 1, 0, 1};
    animator->green = {0, 1, 0, 1};
    animator->qing = {0, 1, 1, 1};
    animator->blue = {0, 0, 1, 1};
    animator->purple = {0.5f, 0, 1, 1};
    animator->none = {0.1f, 0.1f, 0.1f, 1};
    animator->gray = {0.5f, 0.5f, 0.5f, 1};
    animator->gold = {1, 0.8f, 0.2f, 2};
  }

  // Creation, then one frame so that a later call sees a frame's delta time, as it would
  // inside the frame loop.
  void Create() { Frames(1); }

  eng::Color A() const { return Lens().GetColor("_GradientColorA"); }
  eng::Color B() const { return Lens().GetColor("_GradientColorB"); }
  float Glow() const { return Lens().GetFloat("_GlowIntensity"); }
  bool EyeShown() const { return eyeObject->activeSelf(); }
  eng::Color EyeTint() const { return eye->color(); }
  // What the light draws with: the renderer's first material, its own copy once made.
  const eng::Material& Lens() const { return *light->sharedMaterials().front(); }

  eng::GameObject* lens = nullptr;
  eng::GameObject* eyeObject = nullptr;
  eng::MeshRenderer* light = nullptr;
  eng::SpriteRenderer* eye = nullptr;
  LightEyeAnimator* animator = nullptr;
  eng::MaterialPtr asset;
};

}  // namespace lights_test
