// The settings area of the default scene, run headless with the generated resources: the
// demo's settings part chooses a background, a volume and sizes, opens the link, restarts,
// and finds every choice again.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Transform.h"
#include "Engine/Storage/BinaryStringFile.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/DefaultScene.h"

using namespace eng;

namespace {

class SettingsScene : public test::DefaultScene {
 protected:
  void RunDemoPart() { DefaultScene::RunDemoPart("Settings"); }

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

  LogCapture log;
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
  EXPECT_EQ(LastProbe("/Canvas/VideoModeToggle", "Toggle.isOn"), true);
  EXPECT_EQ(LastProbe("/World/Device", "Transform.localScale")[0], 1.5);
  EXPECT_EQ(LastProbe("/World/Device/CharPos", "Transform.localScale")[0], 1.5);
  EXPECT_EQ(log.Count("Toggle状态已保存: True"), 1) << "restoring the video mode saves nothing";
  // Only the second start finds a file to read.
  EXPECT_NE(First("file", [](const nlohmann::json& e) {
              return e["op"] == "read" && e["path"] == "imageData.dat";
            }),
            nullptr);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);

  // The part ends at the defaults, so that the rest of the demo runs as before; the
  // background stays chosen.
  Scene* scene = session.scene();
  EXPECT_FALSE(scene->FindPath("/Canvas/Settings/Panel")->activeSelf());
  EXPECT_FLOAT_EQ(scene->FindPath("/Managers/SoundManager")->GetComponent<AudioSource>()->volume(),
                  0.7f)
      << "the effects channel";
  EXPECT_FALSE(scene->FindPath("/Canvas/VideoModeToggle")->GetComponent<Toggle>()->isOn());
  EXPECT_FLOAT_EQ(scene->FindPath("/World/Device")->transform().localScale().x, 1);
  EXPECT_FLOAT_EQ(scene->FindPath("/World/Device/CharPos")->transform().localScale().x, 2);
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
