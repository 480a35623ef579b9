// The soak: the restless child plays the default scene for a simulated minute and the app
// holds up; one seed gives one run; and a run that leaves a control unreached, or whose
// device button stops answering, fails by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Tools/Soak/Soak.h"
#include "tests/Support/TempDir.h"

namespace soak {
namespace {

SoakOptions DefaultScene(double minutes, uint64_t seed) {
  SoakOptions options;
  options.session.scene = RISEEYE_SOURCE_DIR "/Assets/Scenes/Main.scene.json";
  options.session.resources = RISEEYE_RESOURCE_DIR;
  options.session.seed = seed;
  options.minutes = minutes;
  std::string error;
  EXPECT_TRUE(LoadSceneMap(RISEEYE_SOURCE_DIR "/Tools/Soak/default-scene-map.txt", options.map,
                           &error))
      << error;
  return options;
}

bool Has(const std::vector<std::string>& items, const std::string& item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

TEST(Soak, AMinuteOfTheDefaultSceneReachesEveryControlAndTheAppStillAnswers) {
  const SoakReport report = RunSoak(DefaultScene(1, 1));
  std::ostringstream text;
  WriteReport(report, text);
  EXPECT_TRUE(report.passed()) << text.str();
  // The scene's 23 buttons (the record control and its share among them), 5 toggles and 4
  // sliders, and the device's 7 colliders: its button, the eye button and the ring's 5 icons.
  EXPECT_EQ(report.controls.size(), 39u) << text.str();
  EXPECT_TRUE(Has(report.controls, "/VideoCanvas/Screen/Skip"));
  EXPECT_TRUE(Has(report.controls, "/World/Device/Huan/Icon5"));
  EXPECT_FALSE(Has(report.controls, "/World/Wall/Ani/Group1/kaelo")) << "cards are not required";
  EXPECT_GE(report.simulatedSeconds, 60);
  EXPECT_GT(report.milestones.buttonAnswers, 0);
  EXPECT_GE(report.memory.size(), 3u) << "at the start, after the minute and after teardown";
}

TEST(Soak, TheSeedDecidesTheRun) {
  const SoakReport first = RunSoak(DefaultScene(0.2, 5));
  const SoakReport again = RunSoak(DefaultScene(0.2, 5));
  const SoakReport other = RunSoak(DefaultScene(0.2, 6));
  EXPECT_EQ(first.digest, again.digest);
  EXPECT_EQ(first.frames, again.frames);
  EXPECT_EQ(first.actions, again.actions);
  EXPECT_EQ(first.traceEvents, again.traceEvents);
  EXPECT_NE(first.digest, other.digest);
}

// A scene of two buttons, one of which nothing ever shows, and a pad whose press no
// animator answers.
class SmallScene : public ::testing::Test {
 protected:
  SmallScene() {
    dir.Write("Resources/index.json", R"({"version": 1, "resources": []})");
    dir.Write("Assets/Scenes/S.scene.json", R"({"objects": [
      {"name": "Camera", "position": [0, 0, -10], "components": [
        {"type": "Camera", "orthographic": true, "orthographicSize": 5},
        {"type": "Physics2DRaycaster"}]},
      {"name": "Pad", "position": [0, -2, 0], "components": [
        {"type": "BoxCollider2D", "size": [2, 2]}]},
      {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
       "children": [
        {"name": "Shown", "components": [
          {"type": "RectTransform", "sizeDelta": [200, 100], "anchoredPosition": [0, 300]},
          {"type": "Image"}, {"type": "Button"}]},
        {"name": "Hidden", "active": false, "components": [{"type": "Image"}, {"type": "Button"}]}
      ]}
    ]})");
    options.session.scene = dir.path() / "Assets/Scenes/S.scene.json";
    options.session.resources = dir.path() / "Resources";
    options.minutes = 0.25;
    options.map.deviceButton = "/Pad";
    options.map.colliderRoots = {"/Pad"};
  }
  eng::test::TempDir dir;
  SoakOptions options;
};

TEST_F(SmallScene, ARunFailsNamingWhatItNeverReachedAndThePressThatWentUnanswered) {
  const SoakReport report = RunSoak(options);
  std::ostringstream text;
  WriteReport(report, text);
  EXPECT_EQ(report.controls, (std::vector<std::string>{"/Pad", "/Canvas/Shown", "/Canvas/Hidden"}));
  EXPECT_EQ(report.neverReached, std::vector<std::string>{"/Canvas/Hidden"}) << text.str();
  EXPECT_EQ(
      report.failures,
      (std::vector<std::string>{"the device button did not answer a press in 30 tries (/Pad shown)",
                                "never reached: /Canvas/Hidden", "no transformation",
                                "no wall choice called out", "no video played"}))
      << text.str();
}

}  // namespace
}  // namespace soak
