// The music panel: play, pause, resume, changing and keeping the clip, seeking, the icon of
// the play/pause button, the choice buttons, and the loop toggle kept in the preferences.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Assets/Scripts/Media/BgmPanel.h"
#include "Assets/Scripts/Media/SetAudioName.h"
#include "Assets/Scripts/Media/ToggleAudioLoop.h"
#include "Engine/Core/Application.h"
#include "Engine/Storage/KeyValueStore.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {
constexpr const char* kOutOfRange = "指定的时间超出音频长度范围！";
constexpr double kNear = 1e-6;

class MusicPanel : public test::SceneFixture {
 protected:
  void SetUp() override {
    resources.Add("Audio/BGM/Sunrise", AssetKind::Audio, "sunrise.wav", 24);
    resources.Add("Audio/BGM/NightPatrol", AssetKind::Audio, "night.wav", 20);
    resources.Add("Image/UI/Play", AssetKind::Sprite, "play.png", 0, 64, 64);
    resources.Add("Image/UI/Pause", AssetKind::Sprite, "pause.png", 0, 64, 64);
    resources.Add("Image/UI/Scene", AssetKind::Sprite, "scene.png", 0, 64, 64);

    music = Add<AudioSource>(Object("Music"));
    music->SetClip(Clip("Sunrise"));
    GameObject* panelObject = Object("Panel");
    GameObject* button = Object("PlayButton", panelObject);
    icon = Add<Image>(button);
    icon->sprite = resources.LoadSprite("Image/UI/Scene");
    panel = Add<BgmPanel>(panelObject);
    panel->PlayButton = button;
    panel->bgmSource = music;
    panel->isPlayBgm = true;  // a scene value the first start clears
    night = Add<SetAudioName>(Object("Night", panelObject));
    night->audioClip = Clip("NightPatrol");
    label = Add<Text>(Object("Label", night->gameObject()));
    Frames(1);
  }
  AudioClipPtr Clip(const std::string& name) { return resources.LoadAudio("Audio/BGM/" + name); }
  std::string Icon() const { return icon->sprite ? icon->sprite->path : "(none)"; }
  std::string Playing() const { return music->isPlaying() ? music->clip()->name : "(silence)"; }

  AudioSource* music = nullptr;
  Image* icon = nullptr;
  BgmPanel* panel = nullptr;
  SetAudioName* night = nullptr;
  Text* label = nullptr;
};
}  // namespace

TEST_F(MusicPanel, PressesPlayThenPauseThenResumeWhereItPaused) {
  EXPECT_EQ(BgmPanel::instance.get(), panel);
  EXPECT_FALSE(panel->isPlayBgm);
  EXPECT_EQ(panel->playImage.get(), icon);
  EXPECT_EQ(Icon(), "Image/UI/Scene");

  panel->PlayOrPause();
  EXPECT_EQ(Playing(), "Sunrise");
  EXPECT_EQ(music->time(), 0);
  EXPECT_EQ(Icon(), "Image/UI/Pause");
  EXPECT_EQ(panel->lastAudioName, "Sunrise");

  Frames(60);
  panel->PlayOrPause();
  EXPECT_TRUE(music->isPaused());
  EXPECT_TRUE(panel->isPausing);
  EXPECT_EQ(Icon(), "Image/UI/Play");

  Frames(30);
  panel->PlayOrPause();
  EXPECT_EQ(Playing(), "Sunrise");
  EXPECT_NEAR(music->time(), 1.0, kNear) << "resumed, not restarted";
  EXPECT_EQ(Icon(), "Image/UI/Pause");
  EXPECT_TRUE(panel->isPausing) << "never cleared";
}

TEST_F(MusicPanel, AChoiceSwitchesAtOnceWhilePlayingAndWaitsOtherwise) {
  EXPECT_EQ(label->text(), "NightPatrol") << "the button is labelled with its clip";

  night->ToChangeBgm();
  EXPECT_EQ(Playing(), "(silence)") << "never played: the choice waits";
  EXPECT_TRUE(panel->haveChanged);
  panel->PlayOrPause();
  EXPECT_EQ(Playing(), "NightPatrol");
  EXPECT_FALSE(panel->haveChanged);

  Frames(30);
  panel->PlayOrPause();  // paused
  panel->ChangeBgm(Clip("Sunrise"));
  EXPECT_TRUE(music->clip()->name == "Sunrise" && !music->isPlaying());
  panel->PlayOrPause();
  EXPECT_EQ(Playing(), "Sunrise");
  EXPECT_EQ(music->time(), 0) << "a new choice after a pause starts from the beginning";

  Frames(30);
  night->ToChangeBgm();
  EXPECT_EQ(Playing(), "NightPatrol") << "while playing: at once";
  EXPECT_EQ(music->time(), 0);
}

TEST_F(MusicPanel, ChoosingThePlayingClipAgainDoesNotRestartIt) {
  night->ToChangeBgm();
  panel->PlayOrPause();
  Frames(60);
  night->ToChangeBgm();
  EXPECT_NEAR(music->time(), 1.0, kNear);
  EXPECT_TRUE(panel->haveChanged) << "kept until the next start";
  panel->KeepPlayOrPause();
  EXPECT_NEAR(music->time(), 1.0, kNear) << "the same music is already playing";

  panel->PausePanelBgm();
  panel->KeepPlayOrPause();
  EXPECT_TRUE(music->isPaused()) << "keep does nothing while paused";
  panel->PlayOrPause();
  EXPECT_EQ(music->time(), 0) << "haveChanged still set: starts over";
  EXPECT_FALSE(panel->haveChanged);
}

TEST_F(MusicPanel, SeeksInsideTheClipWhilePlayingAndWarnsOutsideIt) {
  panel->SetBgmTime(5);
  EXPECT_EQ(log.lines.size(), 0u) << "not playing: ignored without a message";

  panel->PlayOrPause();
  struct Case {
    float time;
    bool accepted;
  };
  for (const Case c :
       {Case{5, true}, Case{-1, false}, Case{24.5f, false}, Case{0, true}, Case{24, true}}) {
    const double before = music->time();
    const int warnings = log.Count(kOutOfRange);
    panel->SetBgmTime(c.time);
    if (c.accepted) {
      EXPECT_EQ(trace->Of("audio").back()["op"], "seek") << c.time;
      EXPECT_EQ(trace->Of("audio").back()["value"], c.time) << c.time;
    } else {
      EXPECT_EQ(log.Count(kOutOfRange), warnings + 1) << c.time;
      EXPECT_DOUBLE_EQ(music->time(), before) << c.time;
    }
  }
  EXPECT_EQ(log.Count(kOutOfRange), 2);
}

TEST_F(MusicPanel, APressWithoutAClipWarnsAndLeavesThePanelAsItWas) {
  music->SetClip(nullptr);
  panel->PlayOrPause();
  EXPECT_EQ(log.Count("[BgmPanel] 音乐通道没有音频，无法播放。"), 1);
  EXPECT_FALSE(panel->isPlayBgm);
  EXPECT_EQ(Icon(), "Image/UI/Scene");
  night->ToChangeBgm();
  panel->PlayOrPause();
  EXPECT_EQ(Playing(), "NightPatrol") << "a later choice plays as usual";
}

namespace {
class LoopToggle : public test::SceneFixture {
 protected:
  void SetUp() override { OpenPrefs(); }
  void TearDown() override { SetPrefs(nullptr); }

  // A fresh store on the same file: what the app reads when it is launched again.
  void OpenPrefs() {
    SetPrefs(nullptr);
    prefs = std::make_unique<KeyValueStore>(dir.path() / "prefs.json");
    SetPrefs(prefs.get());
  }
  // The panel's channel with its scene loop setting, and the toggle, after their first start.
  void Build(bool sceneLoop) {
    music = Add<AudioSource>(Object("Music"));
    music->SetLoop(sceneLoop);
    toggle = Add<Toggle>(Object("Toggle"));
    loop = Add<ToggleAudioLoop>(Object("Loop"));
    loop->loopToggle = toggle;
    loop->audioSource = music;
    Frames(1);
  }
  void Relaunch(bool sceneLoop) {
    scene.reset();
    OpenPrefs();
    scene = std::make_unique<Scene>(7);
    Build(sceneLoop);
  }

  test::TempDir dir;
  std::unique_ptr<KeyValueStore> prefs;
  AudioSource* music = nullptr;
  Toggle* toggle = nullptr;
  ToggleAudioLoop* loop = nullptr;
};
}  // namespace

TEST_F(LoopToggle, TheFirstRunShowsTheChannelsSettingAndStoresNothing) {
  for (const bool sceneLoop : {true, false}) {
    Relaunch(sceneLoop);
    EXPECT_EQ(toggle->isOn(), sceneLoop);
    EXPECT_EQ(music->loop(), sceneLoop);
  }
  EXPECT_EQ(loop->loopToggleKey, "LoopToggleState");
  EXPECT_FALSE(prefs->HasKey("LoopToggleState"));
  EXPECT_EQ(trace->Count("prefs"), 0);
}

TEST_F(LoopToggle, ASwitchIsSavedAtOnceAndTheNextRunRestoresToggleAndChannel) {
  for (const bool on : {true, false, true}) {
    Relaunch(!on);  // the scene says the opposite of what was chosen
    toggle->SetIsOn(on);
    EXPECT_EQ(music->loop(), on);
    EXPECT_EQ(prefs->GetInt("LoopToggleState", -1), on ? 1 : 0);
    EXPECT_FALSE(prefs->dirty()) << "saved at once";

    const int storesBefore = trace->Count("prefs");
    Relaunch(!on);
    EXPECT_EQ(toggle->isOn(), on);
    EXPECT_EQ(music->loop(), on);
    EXPECT_EQ(trace->Count("prefs"), storesBefore) << "restoring stores nothing";
  }
}

TEST_F(LoopToggle, OnlyAStoredOneMeansOnAndAGoneLoopToggleHearsNothing) {
  prefs->SetInt("LoopToggleState", 2);
  Build(true);
  EXPECT_FALSE(toggle->isOn());
  EXPECT_FALSE(music->loop());
  EXPECT_EQ(toggle->onValueChanged.ListenerCount(), 1);

  scene->Destroy(loop->gameObject());
  Frames(1);
  EXPECT_EQ(toggle->onValueChanged.ListenerCount(), 0);
  toggle->SetIsOn(true);
  EXPECT_EQ(prefs->GetInt("LoopToggleState"), 2);
  EXPECT_FALSE(music->loop());
}
