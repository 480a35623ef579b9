// The session every platform shares: the platform it is given serves the
// devices and the opener, its events arrive at the start of each step, going to
// the background holds the devices and saves the store, and every write of the
// data folder is flushed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Session/ScriptRunner.h"

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Input/KeyBinding.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Video/VideoDevice.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {

class SuspendLog : public AudioDevice, public VideoDevice {
 public:
  void SetSuspended(bool suspended) override { states.push_back(suspended); }
  void PrepareClip(const AudioClip& clip) override { prepared.push_back(clip.name); }
  void SetPlaysWaitForDecodes(bool wait) override { waits.push_back(wait); }
  void SetFramesWaitForDecodes(bool wait) override { pictureWaits.push_back(wait); }
  std::vector<bool> states;
  std::vector<std::string> prepared;
  std::vector<bool> waits, pictureWaits;
};

// Minimises itself at the third step and comes back at the sixth, as a window
// would.
class FakePlatform : public Platform {
 public:
  AudioDevice* audio() override { return &audioLog; }
  VideoDevice* video() override { return &videoLog; }
  void FlushStorage() override { ++flushes; }
  void PumpEvents(AppSession& session) override {
    ++pumps;
    if (minimises && pumps == 3) session.SetBackground(true);
    if (minimises && pumps == 6) session.SetBackground(false);
  }
  bool ClosesWhenAsked(std::string* whyNot) const override {
    if (!closes) *whyNot = "it cannot";
    return closes;
  }
  bool EndsWithoutTeardown() const override { return endsWithoutTeardown; }
  bool PointersIdle() const override { return idle; }
  SuspendLog audioLog, videoLog;
  int flushes = 0, pumps = 0;
  bool minimises = true, closes = true, endsWithoutTeardown = false, idle = true;
};

class Session : public ::testing::Test {
 protected:
  Session() {
    dir.Write("Resources/index.json", R"({"version": 1, "resources": []})");
    dir.Write("Assets/Scenes/S.scene.json", R"({"objects": [{"name": "A"}]})");
    options.scene = dir.path() / "Assets/Scenes/S.scene.json";
    options.resources = dir.path() / "Resources";
    options.dataDir = dir.path() / "data";
  }
  test::TempDir dir;
  test::TraceCapture trace;
  SessionOptions options;
  FakePlatform platform;
};

}  // namespace

TEST_F(Session, TheBackgroundStopsTheClockHoldsTheDevicesAndSavesTheStore) {
  AppSession session;
  std::string error;
  ASSERT_TRUE(session.Start(options, platform, &error)) << error;
  EXPECT_EQ(&CurrentAudioDevice(), static_cast<AudioDevice*>(&platform.audioLog));
  for (int i = 0; i < 8; ++i) session.Step(1.0 / 60);
  EXPECT_EQ(platform.pumps, 8);
  EXPECT_EQ(session.scene()->clock().frame(), 5) << "steps 3 to 5 ran in the background";
  EXPECT_EQ(platform.audioLog.states, (std::vector<bool>{true, false}));
  EXPECT_EQ(platform.videoLog.states, (std::vector<bool>{true, false}));
  ASSERT_EQ(trace.Count("file"), 1);
  EXPECT_EQ(trace.Of("file")[0]["op"], "write");
  EXPECT_EQ(platform.flushes, 1) << "the save was flushed";

  session.Shutdown();
  EXPECT_EQ(platform.flushes, 2) << "and so was the save at teardown";
  EXPECT_NE(&CurrentAudioDevice(), static_cast<AudioDevice*>(&platform.audioLog))
      << "the platform is uninstalled with the session";
}

TEST_F(Session, AMissingSceneStopsTheStartWithItsMessage) {
  options.scene = dir.path() / "Assets/Scenes/None.scene.json";
  AppSession session;
  std::string error;
  EXPECT_FALSE(session.Start(options, platform, &error));
  EXPECT_NE(error.find("None.scene.json"), std::string::npos) << error;
  session.Step(1.0 / 60);  // nothing to run, nothing to crash
}

// A clip is decoded ahead of its play: the scene's as the scene loads, any other as it is
// loaded. A person's frames never wait for a decode; a script's do, so that what it plays is
// heard where its frames say.
TEST_F(Session, EveryClipIsDecodedAsItLoadsAndOnlyAScriptsFramesWaitForIt) {
  dir.Write("Resources/index.json", R"({"version": 1, "resources": [
    {"path": "Audio/music", "kind": "audio", "file": "music.wav", "length": 24},
    {"path": "Audio/press", "kind": "audio", "file": "press.wav", "length": 0.2},
    {"path": "Audio/later", "kind": "audio", "file": "later.wav", "length": 1}]})");
  dir.Write("Assets/Scenes/S.scene.json", R"({"objects": [
    {"name": "Press", "components": [{"type": "AudioSource", "clip": "Audio/press"}]},
    {"name": "Music", "components": [{"type": "AudioSource", "clip": "Audio/music"}]}]})");
  AppSession session;
  std::string error;
  ASSERT_TRUE(session.Start(options, platform, &error)) << error;
  EXPECT_EQ(platform.audioLog.waits, std::vector<bool>{false});
  EXPECT_EQ(platform.audioLog.prepared, (std::vector<std::string>{"press", "music"}));
  session.resources().LoadAudio("Audio/none");
  session.resources().LoadAudio("Audio/later");
  EXPECT_EQ(platform.audioLog.prepared, (std::vector<std::string>{"press", "music", "later"}));

  ScriptRunner runner(session);
  session.AttachScript(&runner);
  EXPECT_EQ(platform.audioLog.waits, (std::vector<bool>{false, true}));
  session.AttachScript(nullptr);
  EXPECT_EQ(platform.audioLog.waits, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(platform.videoLog.pictureWaits, (std::vector<bool>{false, true, false}))
      << "a script's frames wait for the video decoder too";
}

// The app's request to close is the session's to take, once a step, on every platform: it
// ends the run where the platform can close, and is said once where it cannot.
TEST_F(Session, TheAppsRequestToCloseIsTakenOnceAStep) {
  dir.Write("Assets/Scenes/S.scene.json",
            R"({"objects": [{"name": "A", "components": [{"type": "AppControl"}]}]})");
  platform.minimises = false;
  for (const bool closes : {true, false}) {
    platform.closes = closes;
    AppControl stale;
    stale.Quit();  // left from before the session: not its own
    AppSession session;
    std::string error;
    ASSERT_TRUE(session.Start(options, platform, &error)) << error;
    LogCapture log;
    session.Step(1.0 / 60);
    EXPECT_FALSE(session.quitRequested());
    session.scene()->FindPath("/A")->GetComponent<AppControl>()->Quit();
    session.Step(1.0 / 60);
    EXPECT_EQ(session.quitRequested(), closes);
    EXPECT_FALSE(TakeAppQuitRequest()) << "taken by the step";
    EXPECT_EQ(log.Count("the app asked to close; it cannot"), closes ? 0 : 1);
  }
}

// Where the platform may end the app with no teardown, a person's change to the store is
// saved at the first step with no pointer down; a script's never is, nor anything elsewhere.
TEST_F(Session, APersonsChangesAreSavedOnceLetGoWhereTheAppMayEndUnwarned) {
  platform.minimises = false;
  const auto writes = [this] { return trace.Count("file"); };
  for (const bool unwarned : {false, true}) {
    platform.endsWithoutTeardown = unwarned;
    AppSession session;
    std::string error;
    ASSERT_TRUE(session.Start(options, platform, &error)) << error;
    const int before = writes();
    session.prefs()->SetFloat("GameVolume", 0.5f);
    platform.idle = false;
    session.Step(1.0 / 60);
    EXPECT_EQ(writes(), before) << "a finger still down";
    platform.idle = true;
    session.Step(1.0 / 60);
    EXPECT_EQ(writes(), before + (unwarned ? 1 : 0)) << unwarned;

    ScriptRunner runner(session);
    session.AttachScript(&runner);
    session.prefs()->SetFloat("GameVolume", 0.25f);
    session.Step(1.0 / 60);
    EXPECT_EQ(writes(), before + (unwarned ? 1 : 0)) << "a script's store is its own";
    session.AttachScript(nullptr);
  }
}
