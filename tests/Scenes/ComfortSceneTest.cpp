// The settings that make the toy gentler, on the default scene: the gentle lights (no camera
// jolts, the lens held to three flashes a second by WCAG 2.3.1's general flash rule), on at
// the start where the system asks for less motion, and a buzz on each press.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Assets/Scripts/Lights/GentleLights.h"
#include "Assets/Scripts/Lights/LensFlashLimit.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Material.h"
#include "Engine/Storage/KeyValueStore.h"
#include "Engine/UI/Controls.h"
#include "tests/Support/DefaultScene.h"

namespace eng {
namespace {

// The most flashes in any one second of a luminance series sampled at `times`: a change is a
// run of luminance one way of at least 0.1 (measured between its turning points), counted
// when its darker end is below 0.8; a flash is two of them, opposing.
int MostFlashesInASecond(const std::vector<double>& times, const std::vector<float>& values) {
  std::vector<double> changeEnds;
  if (values.empty()) return 0;
  float start = values[0], extreme = values[0];
  double extremeAt = times[0];
  int direction = 0;
  const auto record = [&] {
    if (std::min(start, extreme) < 0.8f) changeEnds.push_back(extremeAt);
  };
  for (size_t i = 1; i < values.size(); ++i) {
    const float v = values[i];
    if (direction == 0) {
      if (std::fabs(v - start) >= 0.1f) {
        direction = v > start ? 1 : -1;
        extreme = v;
        extremeAt = times[i];
      }
    } else if ((v - extreme) * direction > 0) {
      extreme = v;
      extremeAt = times[i];
    } else if ((extreme - v) * direction >= 0.1f) {
      record();
      start = extreme;
      direction = -direction;
      extreme = v;
      extremeAt = times[i];
    }
  }
  if (direction != 0) record();
  int most = 0;
  for (size_t i = 0; i < changeEnds.size(); ++i) {
    size_t j = i;
    while (j < changeEnds.size() && changeEnds[j] - changeEnds[i] <= 1.0) ++j;
    most = std::max(most, static_cast<int>(j - i) / 2);
  }
  return most;
}

class ComfortScene : public test::DefaultScene {
 protected:
  void Restart() {
    std::string error;
    ASSERT_TRUE(session.Restart(&error)) << error;
  }
  // The lens's bottom, top and halo luminance, frame by frame for `seconds`.
  int LensFlashes(double seconds) {
    std::vector<double> times;
    std::vector<float> parts[3];
    for (double t = 0; t < seconds; t += session.fixedStep()) {
      session.Frame();
      const MaterialPtr mat = LightEyeAnimator::instance->LightMaterial();
      if (!mat) return -1;
      const float bottom = LensFlashLimit::Luminance(mat->GetColor("_GradientColorA"));
      const float top = LensFlashLimit::Luminance(mat->GetColor("_GradientColorB"));
      const float glow = mat->GetFloat("_GlowIntensity");
      times.push_back(t);
      parts[0].push_back(bottom);
      parts[1].push_back(top);
      parts[2].push_back((1 - std::exp(-std::max(glow, 0.f) * 0.35f)) * (bottom + top) / 2);
    }
    int most = 0;
    for (const auto& part : parts) most = std::max(most, MostFlashesInASecond(times, part));
    return most;
  }
  // White and black, swapped every `seconds` without end.
  void Strobe(double seconds) {
    Run({"set @LightEyeAnimator LightEyeAnimator.presetColors [[1,1,1,1],[0,0,0,1]]",
         "call @LightEyeAnimator LightEyeAnimator.PlayPreset 0 0 false false 0 " +
             std::to_string(seconds) + " [1,1,1,1] false false"});
  }
  float CameraDrift(double seconds) {
    GameObject* camera = scene().FindPath("/Camera");
    const Vec3 rest = camera->transform().position();
    float most = 0;
    for (double t = 0; t < seconds; t += session.fixedStep()) {
      session.Frame();
      const Vec3 p = camera->transform().position();
      most = std::max(most, std::fabs(p.x - rest.x) + std::fabs(p.y - rest.y));
    }
    return most;
  }
  bool Gentle() {
    const KeyValueStore* prefs = session.prefs();
    return prefs && prefs->HasKey("GentleLights") && prefs->GetInt("GentleLights") == 1;
  }
};

TEST_F(ComfortScene, TheGentleLensFlashesAtMostThreeTimesASecondAndStillBlinksSlowly) {
  Strobe(0.1);
  EXPECT_EQ(LensFlashes(3), 5) << "ten changes a second, as authored";
  Strobe(0.5);
  EXPECT_EQ(LensFlashes(3), 1);

  session.headlessPlatform().SetPrefersReducedMotion(true);
  Restart();
  Strobe(0.1);
  EXPECT_LE(LensFlashes(3), 3);
  Strobe(0.5);
  EXPECT_EQ(LensFlashes(3), 1) << "a slow blink is left as it is";
}

TEST_F(ComfortScene, GentleLightsSkipTheCameraShakes) {
  Run({"click /Canvas/OpenDevice", "wait 1.5", "click /World/Device/Img/Button"});
  EXPECT_GT(CameraDrift(0.5), 0.f) << "a press jolts the camera";
  session.headlessPlatform().SetPrefersReducedMotion(true);
  Restart();
  Run({"click /Canvas/OpenDevice", "wait 1.5", "click /World/Device/Img/Button"});
  EXPECT_EQ(CameraDrift(0.5), 0.f);
}

// Every transformation of the base forms, watched whole: gentle, none flashes more than three
// times in a second; the jolts are gone.
TEST_F(ComfortScene, EveryTransformationStaysUnderTheFlashRateWhenGentle) {
  session.headlessPlatform().SetPrefersReducedMotion(true);
  Restart();
  Run({"click /Canvas/OpenDevice", "wait 1.5"});
  for (int i = 0; i < 3; ++i) {
    Run({"click /World/Device/Img/Button"});
    EXPECT_LE(LensFlashes(9), 3) << "press " << i;
  }
}

TEST_F(ComfortScene, TheSystemsAskForLessMotionIsTheDefaultUntilThePersonChooses) {
  const struct {
    bool systemAsks;
    const char* stored;  // what the person chose before, or null
    bool gentle;
  } kCases[] = {
      {false, nullptr, false}, {true, nullptr, true},  {true, "0", false},
      {false, "1", true},      {true, "1", true},      {false, "0", false},
  };
  for (const auto& c : kCases) {
    KeyValueStore* prefs = session.prefs();
    ASSERT_NE(prefs, nullptr);
    if (c.stored)
      prefs->SetInt("GentleLights", std::string(c.stored) == "1" ? 1 : 0);
    else
      prefs->DeleteKey("GentleLights");
    prefs->Save();
    session.headlessPlatform().SetPrefersReducedMotion(c.systemAsks);
    Restart();
    EXPECT_EQ(GentleLights::Active(), c.gentle)
        << "system asks " << c.systemAsks << ", stored " << (c.stored ? c.stored : "nothing");
    EXPECT_EQ(session.prefs()->HasKey("GentleLights"), c.stored != nullptr)
        << "the default is not written down";
  }
  // The person's choice, on the sheet's switch, is kept whatever the system asks.
  session.prefs()->DeleteKey("GentleLights");
  session.headlessPlatform().SetPrefersReducedMotion(true);
  Restart();
  Run({"toggle /Canvas/SettingsButton on", "frames 2"});
  const Toggle* row = scene().FindPath("/Canvas/Settings/Panel/GentleLights")->GetComponent<Toggle>();
  EXPECT_TRUE(row->isOn()) << "the switch shows the default";
  Run({"toggle /Canvas/Settings/Panel/GentleLights off"});
  EXPECT_FALSE(GentleLights::Active());
  Restart();
  EXPECT_FALSE(GentleLights::Active());
  EXPECT_FALSE(Gentle());
}

TEST_F(ComfortScene, EachPressThatReachesSomethingBuzzesUntilTheSettingIsOff) {
  HeadlessPlatform& platform = session.headlessPlatform();
  Run({"click /Canvas/OpenDevice", "wait 1.5"});
  EXPECT_EQ(platform.vibrations(), 1) << "the opener's press";
  Run({"click /World/Device/Img/Button", "wait 3", "touch 5 900", "lift"});
  EXPECT_EQ(platform.vibrations(), 2) << "the device button's press; a touch on nothing is quiet";
  Run({"toggle /Canvas/SettingsButton on", "frames 2"});
  EXPECT_EQ(platform.vibrations(), 3);
  Run({"toggle /Canvas/Settings/Panel/Vibration off"});
  EXPECT_EQ(platform.vibrations(), 3) << "the tap that turns it off is already quiet";
  Run({"restart", "click /Canvas/OpenDevice", "wait 1.5"});
  EXPECT_EQ(platform.vibrations(), 3) << "off, and still off after a restart";
}

}  // namespace
}  // namespace eng
