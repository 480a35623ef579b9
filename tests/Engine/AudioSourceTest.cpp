// Audio channels: the own clip (play, restart, pause, seek, end, loop), one-shots layered
// over it, volumes in the trace, and what a sound back end is told.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Engine/MediaTraceOps.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TestPlatform.h"

using namespace eng;

namespace {
constexpr double kNear = 1e-6;

class Channel : public test::SceneFixture {
 protected:
  void SetUp() override {
    resources.Add("Audio/touch", AssetKind::Audio, "touch.wav", 0.5);  // 30 frames
    resources.Add("Audio/name", AssetKind::Audio, "name.wav", 1.25);   // 75 frames
    resources.Add("Audio/bgm", AssetKind::Audio, "bgm.ogg", 2.0);      // 120 frames
    object = Object("Sound");
    channel = Add<AudioSource>(object);
    Frames(1);
  }
  AudioClipPtr Clip(const char* path) { return resources.LoadAudio(path); }
  void PlayOwn(const char* path) {
    channel->SetClip(Clip(path));
    channel->Play();
  }
  std::vector<std::string> AudioOps() const { return test::OpsOf(*trace, "audio"); }

  GameObject* object = nullptr;
  AudioSource* channel = nullptr;
};
}  // namespace

TEST_F(Channel, OneShotsLayerOverTheOwnClipEachToItsEndAndStopTogether) {
  PlayOwn("Audio/bgm");
  channel->PlayOneShot(Clip("Audio/touch"));
  channel->PlayOneShot(Clip("Audio/name"));
  EXPECT_EQ(channel->ActiveOneShots(), 2);
  EXPECT_TRUE(channel->isPlaying());

  Frames(30);  // the touch has ended, the name goes on, the own clip is untouched
  EXPECT_EQ(channel->ActiveOneShots(), 1);
  EXPECT_TRUE(channel->isPlaying());
  EXPECT_NEAR(channel->time(), 0.5, kNear);
  EXPECT_EQ(channel->clip()->name, "bgm");

  channel->Stop();
  EXPECT_EQ(channel->ActiveOneShots(), 0);
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(channel->time(), 0);

  const auto sounds = trace->Of("sound");
  ASSERT_EQ(sounds.size(), 3u);
  EXPECT_EQ(sounds[0]["mode"], "play");
  EXPECT_EQ(sounds[1]["mode"], "oneshot");
  EXPECT_EQ(sounds[1]["clip"], "Audio/touch");
  EXPECT_EQ(sounds[2]["source"], "/Sound");
  EXPECT_EQ(AudioOps(), (std::vector<std::string>{"clip", "stop"}));
  EXPECT_TRUE(trace->Of("audio").back()["value"].is_null());
}

TEST_F(Channel, TraceShowsTheEffectiveVolumeOfEachStart) {
  struct Case {
    float channelVolume, scale;
    double oneShot;
  };
  for (const Case c :
       {Case{1, 1, 1}, Case{0.5f, 0.4f, 0.2}, Case{0.8f, 0, 0}, Case{0.25f, 2, 0.5}}) {
    channel->SetVolume(c.channelVolume);
    channel->PlayOneShot(Clip("Audio/touch"), c.scale);
    EXPECT_DOUBLE_EQ(trace->Of("sound").back()["volume"].get<double>(), c.oneShot)
        << c.channelVolume << " x " << c.scale;
  }
  channel->SetVolume(0.5f);
  PlayOwn("Audio/bgm");
  EXPECT_DOUBLE_EQ(trace->Of("sound").back()["volume"].get<double>(), 0.5);

  // The channel's volume stays in 0..1; the trace shows the value it took.
  for (const auto& [asked, kept] : {std::pair{1.5f, 1.0}, std::pair{-0.5f, 0.0}}) {
    channel->SetVolume(asked);
    EXPECT_EQ(channel->volume(), kept);
    EXPECT_EQ(trace->Of("audio").back()["value"], kept);
  }
  channel->SetVolume(NAN);
  EXPECT_EQ(channel->volume(), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
}

TEST_F(Channel, PlayRestartsTheOwnClip) {
  PlayOwn("Audio/bgm");
  Frames(30);
  channel->Play();
  EXPECT_EQ(channel->time(), 0);
  Frames(119);
  EXPECT_TRUE(channel->isPlaying()) << "2 s after the restart, not after the first start";
  Frames(1);
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(trace->Count("sound"), 2);
}

TEST_F(Channel, PauseKeepsThePositionAndUnPauseGoesOnFromIt) {
  PlayOwn("Audio/bgm");
  Frames(30);
  channel->Pause();
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_TRUE(channel->isPaused());
  Frames(60);
  EXPECT_NEAR(channel->time(), 0.5, kNear);
  channel->PlayOneShot(Clip("Audio/touch"));
  EXPECT_EQ(channel->ActiveOneShots(), 1) << "a pause holds the own clip only";

  channel->UnPause();
  Frames(30);
  EXPECT_NEAR(channel->time(), 1.0, kNear);
  Frames(59);
  EXPECT_TRUE(channel->isPlaying());
  Frames(1);  // 2 s of playing, the pause not counted
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(AudioOps(), (std::vector<std::string>{"clip", "pause", "unpause"}));
  EXPECT_TRUE(trace->Of("audio")[1]["value"].is_null());
}

TEST_F(Channel, AClipThatDoesNotLoopStopsAtItsRealLength) {
  struct Case {
    const char* path;
    int frames;
  };
  for (const Case c : {Case{"Audio/touch", 30}, Case{"Audio/name", 75}}) {
    PlayOwn(c.path);
    Frames(c.frames - 1);
    EXPECT_TRUE(channel->isPlaying()) << c.path;
    Frames(1);
    EXPECT_FALSE(channel->isPlaying()) << c.path;
    EXPECT_EQ(channel->time(), 0) << c.path;
  }
}

TEST_F(Channel, ALoopingClipWrapsAndEndsTheLapItIsInWhenTheLoopIsTurnedOff) {
  channel->SetLoop(true);
  PlayOwn("Audio/name");
  Frames(90);  // 1.5 s
  EXPECT_TRUE(channel->isPlaying());
  EXPECT_NEAR(channel->time(), 0.25, kNear);
  Frames(60);  // 2.5 s: exactly two laps
  EXPECT_NEAR(channel->time(), 0, kNear);

  Frames(15);  // 0.25 s into the third lap
  channel->SetLoop(false);
  EXPECT_NEAR(channel->time(), 0.25, kNear);
  Frames(59);
  EXPECT_TRUE(channel->isPlaying());
  Frames(1);
  EXPECT_FALSE(channel->isPlaying());
  channel->SetLoop(true);
  EXPECT_FALSE(channel->isPlaying()) << "an ended clip stays ended";
}

TEST_F(Channel, SeekMovesAPlayingOrPausedClipInsideItsLength) {
  PlayOwn("Audio/bgm");
  channel->SetTime(1.5);
  EXPECT_NEAR(channel->time(), 1.5, kNear);
  EXPECT_EQ(trace->Of("audio").back()["value"], 1.5);
  Frames(29);
  EXPECT_TRUE(channel->isPlaying());
  Frames(1);
  EXPECT_FALSE(channel->isPlaying());

  channel->Play();
  channel->Pause();
  channel->SetTime(2.0);  // the very end is a position too
  EXPECT_NEAR(channel->time(), 2.0, kNear);
  EXPECT_TRUE(channel->isPaused());
  for (double outside : {-0.1, 2.01, double(NAN)}) {
    channel->SetTime(outside);
    EXPECT_NEAR(channel->time(), 2.0, kNear) << outside;
  }
  EXPECT_EQ(log.Count(LogLevel::Warning), 3);

  channel->Stop();
  channel->SetTime(1);
  EXPECT_EQ(channel->time(), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 4);
}

TEST_F(Channel, AnotherLoadOfThePlayingClipGoesOnAndADifferentClipStopsIt) {
  PlayOwn("Audio/bgm");
  channel->PlayOneShot(Clip("Audio/name"));
  Frames(30);
  channel->SetClip(Clip("Audio/bgm"));
  EXPECT_TRUE(channel->isPlaying());
  EXPECT_NEAR(channel->time(), 0.5, kNear);

  channel->SetClip(Clip("Audio/touch"));
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(channel->ActiveOneShots(), 1);
  channel->SetClip(nullptr);
  channel->Play();
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
}

TEST_F(Channel, AHiddenOrDisabledChannelIsSilent) {
  channel->SetClip(Clip("Audio/bgm"));
  channel->Play();
  channel->PlayOneShot(Clip("Audio/touch"));
  object->SetActive(false);
  EXPECT_FALSE(channel->isPlaying()) << "hiding the channel stops it";
  EXPECT_EQ(channel->ActiveOneShots(), 0);

  channel->Play();
  channel->PlayOneShot(Clip("Audio/touch"));
  object->SetActive(true);
  channel->SetEnabled(false);
  channel->Play();
  EXPECT_FALSE(channel->isPlaying());
  EXPECT_EQ(channel->ActiveOneShots(), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 3);
  EXPECT_EQ(trace->Count("sound"), 2);

  // Enabled again with play on awake, it starts its clip by itself.
  channel->playOnAwake = true;
  channel->SetEnabled(true);
  EXPECT_TRUE(channel->isPlaying());
}

TEST_F(Channel, SceneWiringDrivesTheChannelByOperationName) {
  channel->SetClip(Clip("Audio/bgm"));
  const std::vector<Value> none, half{0.5}, on{true};
  EXPECT_TRUE(CallOperation(*channel, "Play", none));
  EXPECT_TRUE(CallOperation(*channel, "SetTime", half));
  EXPECT_TRUE(CallOperation(*channel, "SetVolume", half));
  EXPECT_TRUE(CallOperation(*channel, "SetLoop", on));
  EXPECT_TRUE(CallOperation(*channel, "Pause", none));
  EXPECT_TRUE(channel->isPaused());
  EXPECT_NEAR(channel->time(), 0.5, kNear);
  EXPECT_EQ(channel->volume(), 0.5f);
  EXPECT_TRUE(channel->loop());
  EXPECT_TRUE(CallOperation(*channel, "UnPause", none));
  EXPECT_TRUE(CallOperation(*channel, "Stop", none));
  EXPECT_FALSE(channel->isPlaying());
}

namespace {
// Writes down what a sound back end is asked to do.
class RecordingDevice : public AudioDevice {
 public:
  std::vector<std::string> calls;
  void PlayClip(const AudioSource&, const AudioClip& clip, float volume, bool loop) override {
    calls.push_back("play " + clip.file + " " + Num(volume) + (loop ? " loop" : ""));
  }
  void PauseClip(const AudioSource&) override { calls.push_back("pause"); }
  void ResumeClip(const AudioSource&) override { calls.push_back("resume"); }
  void StopClip(const AudioSource&) override { calls.push_back("stop clip"); }
  void SeekClip(const AudioSource&, double s) override { calls.push_back("seek " + Num(s)); }
  void SetClipLoop(const AudioSource&, bool loop) override {
    calls.push_back(loop ? "loop on" : "loop off");
  }
  void PlayOneShot(const AudioSource&, const AudioClip& clip, float scale, float volume) override {
    calls.push_back("oneshot " + clip.file + " " + Num(scale) + " " + Num(volume));
  }
  void SetChannelVolume(const AudioSource&, float v) override {
    calls.push_back("volume " + Num(v));
  }
  void StopChannel(const AudioSource&) override { calls.push_back("stop all"); }
  void CloseChannel(const AudioSource&) override { calls.push_back("close"); }

 private:
  static std::string Num(double v) {
    std::string s = std::to_string(v);
    return s.substr(0, s.find_last_not_of('0') + 1);
  }
};

struct DeviceInUse : test::TestPlatform {
  explicit DeviceInUse(AudioDevice& d) { audioDevice = &d; }
};
}  // namespace

TEST_F(Channel, TheSoundDeviceIsToldEveryChangeWithTheClipFile) {
  RecordingDevice device;
  DeviceInUse use(device);
  PlayOwn("Audio/bgm");
  channel->PlayOneShot(Clip("Audio/touch"), 0.5f);
  channel->SetVolume(0.25f);
  channel->Pause();
  channel->SetTime(1);
  channel->UnPause();
  channel->SetLoop(true);
  channel->SetClip(Clip("Audio/name"));
  channel->Stop();
  scene->Destroy(object);
  Frames(1);
  EXPECT_EQ(device.calls, (std::vector<std::string>{"play bgm.ogg 1.", "oneshot touch.wav 0.5 1.",
                                                    "volume 0.25", "pause", "seek 1.", "resume",
                                                    "loop on", "stop clip", "stop all", "close"}));
}
