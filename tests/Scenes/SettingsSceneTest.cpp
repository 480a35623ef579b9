// The settings area of the default scene, run headless with the generated resources: the
// demo's settings part chooses a background, a volume and sizes, opens the link, restarts,
// and finds every choice again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Backends/Headless/ScriptRunner.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Transform.h"
#include "Engine/Storage/BinaryStringFile.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {

class SettingsScene : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionOptions options;
    options.scene = RISEEYE_SOURCE_DIR "/Assets/Scenes/Main.scene.json";
    options.resources = RISEEYE_RESOURCE_DIR;
    options.dataDir = data.path();
    std::string error;
    ASSERT_TRUE(session.Start(options, &error)) << error;
  }

  void RunDemoPart() {
    std::ifstream script(RISEEYE_SOURCE_DIR "/Assets/Scenes/demo/Settings.txt");
    ASSERT_TRUE(script) << "no settings demo";
    ScriptRunner runner(session);
    std::string error;
    ASSERT_TRUE(runner.Run(script, "Settings.txt", &error)) << error;
  }

  // The first event of that kind matching `match`, or null.
  template <class Match>
  const nlohmann::json* First(const std::string& ev, Match match) const {
    for (const auto& e : trace.events)
      if (e["ev"] == ev && match(e)) return &e;
    return nullptr;
  }
  nlohmann::json LastProbe(const std::string& object, const std::string& field) const {
    nlohmann::json value;
    for (const auto& e : trace.Of("probe"))
      if (e["object"] == object && e["field"] == field) value = e["value"];
    return value;
  }
  int FrameOf(const nlohmann::json* e) const { return e ? e->at("frame").get<int>() : -1; }

  test::TempDir data;
  LogCapture log;
  test::TraceCapture trace;
  HeadlessSession session;
};

TEST_F(SettingsScene, EveryChoiceIsFoundAgainAfterARestart) {
  RunDemoPart();

  // The night sky is written in the frame its button is released, under its whole name.
  const auto* written = First("file", [](const nlohmann::json& e) {
    return e["op"] == "write" && e["path"] == "imageData.dat";
  });
  const auto* skyProbe = First("probe", [](const nlohmann::json& e) {
    return e["field"] == "Image.sprite" && e["value"] == "Image/background/sky.night";
  });
  ASSERT_NE(written, nullptr);
  ASSERT_NE(skyProbe, nullptr);
  EXPECT_EQ(FrameOf(written), FrameOf(skyProbe));

  const auto* volume = First("prefs", [](const nlohmann::json& e) {
    return e["key"] == "GameVolume" && e["value"] == 0.3;
  });
  EXPECT_NE(volume, nullptr);
  const auto* url = First("url", [](const nlohmann::json&) { return true; });
  ASSERT_NE(url, nullptr);
  EXPECT_EQ(url->at("url"), "https://example.com/riseeye");

  // After the restart the probes read the choices back.
  EXPECT_EQ(LastProbe("/BackCanvas/Background", "Image.sprite"), "Image/background/sky.night");
  EXPECT_FLOAT_EQ(LastProbe("/Canvas/Settings/Panel/VolumeSlider", "Slider.value").get<float>(),
                  0.3f);
  EXPECT_FLOAT_EQ(
      LastProbe("/Canvas/Settings/SizePanel/DeviceSize", "Slider.value").get<float>(), 0.75f);
  // Only the second start finds a file to read.
  EXPECT_NE(First("file", [](const nlohmann::json& e) {
              return e["op"] == "read" && e["path"] == "imageData.dat";
            }),
            nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);

  // The sizes were reset at the end; the background stays chosen.
  Scene* scene = session.scene();
  EXPECT_FLOAT_EQ(scene->FindPath("/Canvas/Settings/SizePanel/DeviceSize")
                      ->GetComponent<Slider>()->value(), 0.5f);
  EXPECT_FALSE(scene->FindPath("/Canvas/Settings/Panel")->activeSelf());
  EXPECT_FLOAT_EQ(scene->FindPath("/Managers/SoundManager")->GetComponent<AudioSource>()->volume(),
                  0.3f)
      << "the effects channel";
  session.Shutdown();
  EXPECT_EQ(LoadStringFile(data.path() / "imageData.dat").value, "sky.night");
}

TEST_F(SettingsScene, TheSettingsButtonShowsAndHidesTheWholeArea) {
  ScriptRunner runner(session);
  std::string error;
  Scene* scene = session.scene();
  for (bool shown : {true, false, true}) {
    ASSERT_TRUE(runner.RunLine("click /Canvas/SettingsButton", &error)) << error;
    EXPECT_EQ(scene->FindPath("/Canvas/Settings/Panel")->activeInHierarchy(), shown);
    EXPECT_EQ(scene->FindPath("/Canvas/Settings/SizePanel")->activeInHierarchy(), shown);
  }
}

}  // namespace
