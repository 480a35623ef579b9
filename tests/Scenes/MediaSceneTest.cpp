// The media of the default scene, run headless with the generated resources: the voice lists
// taking turns with their subtitles, the video timeline with input blocked and restored, the
// music panel, and the loop toggle across restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Core/Application.h"
#include "Engine/UI/Controls.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/DefaultScene.h"

using namespace eng;

namespace {
constexpr const char* kMusic = "/Managers/SoundManager/Music";
constexpr const char* kLoop = "/Canvas/Settings/Panel/Music/Loop";

class MediaScene : public test::DefaultScene {
 protected:
  void RunDemoPart() { DefaultScene::RunDemoPart("Media"); }

  // The media events of the trace, each as one short line, from the first at `fromFrame` on.
  std::vector<std::string> Timeline(int64_t fromFrame = 0) const {
    std::vector<std::string> out;
    for (const auto& e : trace.events) {
      if (e["frame"].get<int64_t>() < fromFrame) continue;
      const std::string line = Describe(e);
      if (!line.empty()) out.push_back(line);
    }
    return out;
  }
  static std::string Describe(const nlohmann::json& e) {
    const std::string ev = e["ev"];
    if (ev == "video") return "video " + e["op"].get<std::string>();
    if (ev == "enabled")
      return std::string(e["value"].get<bool>() ? "enable " : "disable ") +
             e["component"].get<std::string>();
    if (ev == "active" && e["object"] == "/VideoCanvas/Screen")
      return e["value"].get<bool>() ? "show skip" : "hide skip";
    if (ev == "sound" && e["source"] == "/Managers/Tip")
      return "voice " + e["clip"].get<std::string>();
    if (ev == "text" && e["object"] == "/Canvas/Subtitle")
      return "subtitle " + e["value"].get<std::string>();
    return "";
  }
  int64_t FrameOf(const std::string& line, int64_t fromFrame = 0) const {
    for (const auto& e : trace.events)
      if (e["frame"].get<int64_t>() >= fromFrame && Describe(e) == line) return e["frame"];
    return -1;
  }
  int64_t FramesOf(const std::string& voicePath) {
    const AudioClipPtr clip = session.resources().LoadAudio(voicePath);
    return clip ? static_cast<int64_t>(std::ceil(clip->length * 60 - 1e-4)) : -1;
  }
  template <class T>
  T* Find(const std::string& path) {
    GameObject* o = session.scene()->FindPath(path);
    return o ? o->GetComponent<T>() : nullptr;
  }

  LogCapture log;
};

TEST_F(MediaScene, TheDemoPartRotatesTheVoicesAndRunsTheVideoTimeline) {
  RunDemoPart();

  // The main list in turn, wrapping; each subtitle lasts exactly as long as its line.
  std::vector<std::string> voices;
  for (const std::string& line : Timeline())
    if (line.rfind("voice ", 0) == 0) voices.push_back(line.substr(6));
  EXPECT_EQ(voices, (std::vector<std::string>{"Audio/Voices/main/1", "Audio/Voices/main/2",
                                              "Audio/Voices/main/3", "Audio/Voices/main/1"}));
  for (const auto& [path, words] : std::vector<std::pair<std::string, std::string>>{
           {"Audio/Voices/main/1", "Press the button to begin."},
           {"Audio/Voices/main/2", "Open the device and choose a form."}}) {
    const int64_t shown = FrameOf("subtitle " + words);
    EXPECT_EQ(FrameOf("voice " + path), shown);
    EXPECT_EQ(FrameOf("subtitle ", shown), shown + FramesOf(path)) << words;
  }
  const int64_t third = FrameOf("voice Audio/Voices/main/3");
  EXPECT_EQ(Timeline(third)[1], "voice Audio/Voices/main/1") << "the third line has no subtitle";

  // Load, prepare, play with the input blocked, then the skip restores it; the press on the
  // voice control in between reached nothing.
  const int64_t load = FrameOf("video load");
  std::vector<std::string> video = Timeline(load);
  video.erase(video.begin(), std::find(video.begin(), video.end(), "video load"));
  std::erase_if(video, [](const std::string& line) { return line.rfind("subtitle", 0) == 0; });
  video.resize(std::min<size_t>(video.size(), 11));
  EXPECT_EQ(video, (std::vector<std::string>{
                       "video load", "video prepare", "video prepared", "video play", "show skip",
                       "disable GraphicRaycaster", "disable Physics2DRaycaster", "video stop",
                       "video load", "hide skip", "enable GraphicRaycaster"}));
  EXPECT_EQ(FrameOf("video prepared"), load + 3);
  EXPECT_EQ(FrameOf("enable Physics2DRaycaster", load), FrameOf("video stop"));

  // The music panel: the chosen music played, paused, and stopped looping for good.
  AudioSource* music = Find<AudioSource>(kMusic);
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->clip()->name, "NightPatrol");
  EXPECT_TRUE(music->isPaused());
  EXPECT_FALSE(music->loop());
  EXPECT_EQ(session.prefs()->GetInt("LoopToggleState", -1), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(MediaScene, AVideoThatEndsByItselfRestoresInputAtItsEnd) {
  Run({"call @VideoManager VideoManager.PlayVideo2 Kaelo", "wait 3.2"});
  const int64_t play = FrameOf("video play");
  const int64_t end = FrameOf("video end");
  ASSERT_GT(play, 0);
  EXPECT_EQ(end, play + 180) << "Video/Kaelo lasts 3 s";
  EXPECT_EQ(FrameOf("hide skip"), end);
  EXPECT_EQ(FrameOf("enable GraphicRaycaster"), end);
  EXPECT_EQ(FrameOf("enable Physics2DRaycaster"), end);
  Run({"click /Canvas/Voice"});
  EXPECT_NE(FrameOf("voice Audio/Voices/main/1"), -1) << "the controls answer again";
}

TEST_F(MediaScene, TheLoopToggleSurvivesRestarts) {
  // The loop toggle restores its state when it first starts, in the frame after it is shown.
  Run({"click /Canvas/SettingsButton", "frames 1"});
  ASSERT_NE(Find<Toggle>(kLoop), nullptr);
  EXPECT_TRUE(Find<Toggle>(kLoop)->isOn()) << "a first run shows the channel's scene setting";
  EXPECT_FALSE(session.prefs()->HasKey("LoopToggleState"));

  for (const bool on : {false, true, false}) {
    Run({std::string("toggle ") + kLoop + (on ? " on" : " off"), "restart",
         "click /Canvas/SettingsButton", "frames 1"});
    EXPECT_EQ(Find<Toggle>(kLoop)->isOn(), on);
    EXPECT_EQ(Find<AudioSource>(kMusic)->loop(), on);
  }
}

}  // namespace
