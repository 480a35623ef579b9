// The lens and the camera of the default scene, run headless with the generated resources:
// the demo's lights part starts the default form's sequence and a ring touch, and the lens
// material shows the table's colours at the table's times; the camera jolts and moves
// between its poses and comes home.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/DefaultScene.h"

using namespace eng;

namespace {

// The named colours of the scene's lens.
const nlohmann::json kQing = {0.1, 1.8, 1.9, 1};
const nlohmann::json kRed = {2.0, 0.12, 0.08, 1};
const nlohmann::json kOrange = {2.0, 0.7, 0.05, 1};
const nlohmann::json kPurple = {1.1, 0.2, 2.0, 1};
const nlohmann::json kGold = {1.9, 1.35, 0.3, 1};
const nlohmann::json kNone = {0.03, 0.03, 0.05, 1};
const nlohmann::json kBlue = {0.1, 0.35, 2.0, 1};

testing::AssertionResult Near(const nlohmann::json& actual, const nlohmann::json& expected,
                              double tolerance) {
  if (!actual.is_array() || actual.size() != expected.size())
    return testing::AssertionFailure() << actual.dump() << " is not like " << expected.dump();
  for (size_t i = 0; i < expected.size(); ++i)
    if (std::abs(actual[i].get<double>() - expected[i].get<double>()) > tolerance)
      return testing::AssertionFailure() << actual.dump() << " is not " << expected.dump();
  return testing::AssertionSuccess();
}

class LightsScene : public test::DefaultScene {
 protected:
  void RunDemoPart() { DefaultScene::RunDemoPart("Lights"); }

  LogCapture log;
};

TEST_F(LightsScene, ThePresetShowsItsColoursAtItsTimes) {
  RunDemoPart();
  const auto probes = trace.Of("probe");
  ASSERT_EQ(probes.size(), 19u);
  auto value = [&](size_t i) { return probes[i]["value"]; };
  auto at = [&](size_t i) { return probes[i]["t"].get<double>() - probes[0]["t"].get<double>(); };

  // KaeloNormal: cyan at once at the peak glow, the eye shown.
  EXPECT_TRUE(Near(value(0), kQing, 1e-6));
  EXPECT_TRUE(Near(value(1), kQing, 1e-6));
  EXPECT_EQ(value(2), 8);
  EXPECT_EQ(value(3), true);
  // 0.5 s on: the rainbow from red, B from its sixth entry, purple.
  EXPECT_NEAR(at(4), 0.5, 1e-6);
  EXPECT_TRUE(Near(value(4), kRed, 0.05));
  EXPECT_TRUE(Near(value(5), kPurple, 0.05));
  // One loop of 0.25 s later both have moved one entry on.
  EXPECT_TRUE(Near(value(6), kOrange, 0.05));
  EXPECT_TRUE(Near(value(7), kRed, 0.05));
  // 6 s after the rainbow began: cyan again and the eye hidden.
  EXPECT_NEAR(at(8), 6.75, 1e-6);
  EXPECT_TRUE(Near(value(8), kQing, 1e-6));
  EXPECT_EQ(value(9), false);

  // A ring touch: gold at once, then from 2.38 s an endless blink with `none`.
  EXPECT_TRUE(Near(value(10), kGold, 1e-6));
  EXPECT_TRUE(Near(value(11), kNone, 0.1));
  EXPECT_TRUE(Near(value(12), kGold, 0.1));
  EXPECT_TRUE(Near(value(13), kRed, 1e-6));
  EXPECT_TRUE(Near(value(14), kBlue, 1e-6));
}

TEST_F(LightsScene, TheCameraComesHomeAfterAJoltAndAMove) {
  RunDemoPart();
  const auto probes = trace.Of("probe");
  ASSERT_EQ(probes.size(), 19u);
  const nlohmann::json home = {0, 5, -10};
  EXPECT_EQ(probes[15]["value"], home) << "exactly where the jolt began";
  EXPECT_EQ(probes[16]["value"], 10.5) << "the fusion pose's size";
  EXPECT_EQ(probes[17]["value"], 10) << "the rest pose's size";
  EXPECT_EQ(probes[18]["value"], home);
  for (const auto& line : log.lines)
    EXPECT_TRUE(line.message.rfind("[LightEyeAnimator]", 0) != 0 &&
                line.message.rfind("[Layer3DRenderer]", 0) != 0)
        << line.message;
}

}  // namespace

TEST_F(LightsScene, AScriptCanPlayAnyGradientOnTheLens) {
  // Two colours, no loop time: the final look is on the lens at once.
  Run({"call @LightEyeAnimator LightEyeAnimator.Play [[1,0,0,1],[0,0,1,1]] 0 1 false false 1 0 "
       "[1,1,1,1] true true",
       "get @LightEyeAnimator Material._GradientColorA",
       "get @LightEyeAnimator Material._GradientColorB"});
  const auto probes = trace.Of("probe");
  ASSERT_EQ(probes.size(), 2u);
  EXPECT_TRUE(Near(probes[0]["value"], {1, 0, 0, 1}, 1e-6));
  EXPECT_TRUE(Near(probes[1]["value"], {0, 0, 1, 1}, 1e-6));
}
