// The page's sound device follows the engine's channels: what it asks of the browser's audio
// graph, at which position, and when. The graph here records the calls and says, as the test
// sets it, whether each clip is decoded and whether the context runs. Frames are 1/60 s, so
// 6 frames are 0.1 s of game time.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Web/WebAudioDevice.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TestPlatform.h"

namespace eng {
namespace {

class RecordingGraph : public WebAudioGraph {
 public:
  void Prepare(const std::string& file) override {
    auto it = clips.find(file);
    if (it == clips.end() || it->second == Clip::Unreachable) {
      clips[file] = Clip::Loading;
      calls.push_back("fetch " + file);
    }
  }
  Clip ClipState(const std::string& file) override {
    auto it = clips.find(file);
    return it == clips.end() ? Clip::Loading : it->second;
  }
  std::string ClipError(const std::string&) override { return "the browser said no"; }
  bool Running() override { return running; }
  int UnlockingGesture() override { return gesture; }
  int Start(int channel, const std::string& file, double offset, double, bool loop,
            float scale) override {
    char text[160];
    std::snprintf(text, sizeof text, "start %d %s at %.3f%s", channel, file.c_str(), offset,
                  loop ? " loop" : "");
    std::string call = text;
    if (scale >= 0) {
      std::snprintf(text, sizeof text, " oneshot x%.2f", scale);
      call += text;
    }
    calls.push_back(call);
    return ++voices;
  }
  bool Sounding(int voice) override { return !ended.contains(voice); }
  void Stop(int voice) override { calls.push_back("stop voice " + std::to_string(voice)); }
  void SetLoop(int voice, bool loop, double) override {
    calls.push_back("voice " + std::to_string(voice) + (loop ? " loops" : " does not loop"));
  }
  void SetVolume(int channel, float volume) override {
    char text[64];
    std::snprintf(text, sizeof text, "volume %d %.2f", channel, volume);
    calls.push_back(text);
  }
  void Close(int channel) override { calls.push_back("close " + std::to_string(channel)); }
  void Suspend(bool suspended) override { calls.push_back(suspended ? "suspend" : "resume"); }

  std::map<std::string, Clip> clips;
  std::set<int> ended;  // voices that ran out
  bool running = true;
  int gesture = 0;  // the frame's gesture that tried to start the context
  int voices = 0;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

class PageSound : public test::SceneFixture {
 protected:
  void SetUp() override {
    resources.Add("Audio/touch", AssetKind::Audio, "touch.wav", 0.5);
    resources.Add("Audio/bgm", AssetKind::Audio, "bgm.wav", 2.0);
    resources.Add("Audio/broken", AssetKind::Audio, "broken.wav", 1.0);
    Fresh();
  }
  // A new device on a new graph, and a new channel (the old one goes away first).
  void Fresh() {
    if (channel) {
      scene->Destroy(channel->gameObject());
      Frames(1);
    }
    auto owned = std::make_unique<RecordingGraph>();
    graph = owned.get();
    device = std::make_unique<WebAudioDevice>(std::move(owned));
    platform.audioDevice = device.get();
    channel = Add<AudioSource>(Object("Sound"));
    Frames(1);
  }
  AudioClipPtr Clip(const char* path) { return resources.LoadAudio(path); }
  void Decoded(const std::string& file) {
    graph->clips[file] = WebAudioGraph::Clip::Ready;
    device->OnGraphChanged();
  }
  // The calls made since the last look.
  Calls Made() {
    Calls out;
    out.swap(graph->calls);
    return out;
  }
  void PlayOwn(const char* path, bool loop = false) {
    channel->SetClip(Clip(path));
    channel->SetLoop(loop);
    channel->Play();
  }

  test::TestPlatform platform;
  RecordingGraph* graph = nullptr;
  std::unique_ptr<WebAudioDevice> device;
  AudioSource* channel = nullptr;
};

// A sound asked for before its clip is decoded starts as soon as it is, where the engine's
// clock says it is by then; a one-shot later than 0.25 s is dropped.
TEST_F(PageSound, WhatWaitsForItsClipStartsWhereTheEngineSaysItIsByThen) {
  struct Case {
    const char* name;
    std::function<void()> before;  // asked while the clip loads
    int waitingBefore;
    int framesLater;  // then the clip is decoded
    Calls calls;      // at the decode
  };
  const std::vector<Case> cases = {
      {"the own clip, 30 frames: 0.5 s into it",
       [this] { PlayOwn("Audio/bgm"); },
       1,
       30,
       {"start 1 bgm.wav at 0.500"}},
      {"the own clip looping, 2.5 s: wrapped to 0.5 s",
       [this] { PlayOwn("Audio/bgm", true); },
       1,
       150,
       {"start 1 bgm.wav at 0.500 loop"}},
      {"the own clip seeked to 1.5 s while it waited, 0.2 s before the decode",
       [this] {
         PlayOwn("Audio/bgm");
         channel->SetTime(1.5);
       },
       1,
       12,
       {"start 1 bgm.wav at 1.700"}},
      {"the own clip paused while it waited: nothing until it goes on",
       [this] {
         PlayOwn("Audio/bgm");
         Frames(6);
         channel->Pause();
       },
       0,
       30,
       {}},
      {"the own clip that ended (2 s) while it waited (2.08 s)",
       [this] { PlayOwn("Audio/bgm"); },
       1,
       125,
       {}},
      {"a one-shot 0.2 s late, at its volume scale",
       [this] { channel->PlayOneShot(Clip("Audio/touch"), 0.5f); },
       1,
       12,
       {"start 1 touch.wav at 0.200 oneshot x0.50"}},
      {"a one-shot 0.3 s late: dropped",
       [this] { channel->PlayOneShot(Clip("Audio/touch"), 1); },
       1,
       18,
       {}},
      {"of three one-shots 0.1 s apart, 0.1 s before the decode: the two within 0.25 s",
       [this] {
         channel->PlayOneShot(Clip("Audio/touch"), 1);
         Frames(6);
         channel->PlayOneShot(Clip("Audio/touch"), 1);
         Frames(6);
         channel->PlayOneShot(Clip("Audio/touch"), 1);
       },
       3,
       6,
       {"start 1 touch.wav at 0.200 oneshot x1.00", "start 1 touch.wav at 0.100 oneshot x1.00"}},
      {"a one-shot stopped while it waited",
       [this] {
         channel->PlayOneShot(Clip("Audio/touch"), 1);
         channel->Stop();
       },
       0,
       3,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    c.before();
    EXPECT_EQ(device->Waiting(), c.waitingBefore);
    Frames(c.framesLater);
    Made();
    Decoded("touch.wav");
    Decoded("bgm.wav");
    EXPECT_EQ(Made(), c.calls);
    EXPECT_EQ(device->Waiting(), 0);
  }
}

// A context the browser has not started (a phone before the first touch) holds every sound;
// when it runs, the own clip starts at its place and only the recent one-shots sound.
TEST_F(PageSound, SoundsAskedBeforeTheContextRunsDoNotBurstOutWhenItStarts) {
  graph->clips["touch.wav"] = graph->clips["bgm.wav"] = WebAudioGraph::Clip::Ready;
  graph->running = false;
  PlayOwn("Audio/bgm", true);
  for (int i = 0; i < 10; ++i) {  // a one-shot every 0.1 s for a second
    channel->PlayOneShot(Clip("Audio/touch"), 1);
    Frames(6);
  }
  // The music, and the one-shots asked 0.2 and 0.1 s ago (0.3 s ago is too late).
  EXPECT_EQ(device->Waiting(), 3);
  Made();
  graph->running = true;
  device->OnGraphChanged();
  EXPECT_EQ(Made(),
            (Calls{"start 1 bgm.wav at 1.000 loop", "start 1 touch.wav at 0.200 oneshot x1.00",
                   "start 1 touch.wav at 0.100 oneshot x1.00"}));
}

// The context takes 1.5 s to start after the touch that started it (90 frames): what that
// touch asked for plays whole from its start once it runs; what other frames asked for
// while it started keeps the rule of any late sound, and the music goes on where the
// engine's clock says.
TEST_F(PageSound, TheOneShotsOfTheGestureThatStartsTheContextPlayWholeHoweverLateItRuns) {
  struct Case {
    const char* name;
    std::function<void()> asked;  // the context suspended, every clip decoded but bgm.wav's
    Calls calls;                  // once the context runs (bgm.wav decoded then too)
  };
  auto inGesture = [this](int gesture, const char* clip) {
    graph->gesture = gesture;
    channel->PlayOneShot(Clip(clip), 1);
    graph->gesture = 0;
  };
  const std::vector<Case> cases = {
      {"the touch's one-shot, and the music it started",
       [&] {
         inGesture(1, "Audio/touch");
         PlayOwn("Audio/bgm", true);
         Frames(90);
       },
       {"start 1 touch.wav at 0.000 oneshot x1.00", "start 1 bgm.wav at 1.500 loop"}},
      {"two one-shots of one gesture (its touch's start and end), 0.1 s apart",
       [&] {
         inGesture(1, "Audio/touch");
         Frames(6);
         inGesture(1, "Audio/touch");
         Frames(90);
       },
       {"start 1 touch.wav at 0.000 oneshot x1.00", "start 1 touch.wav at 0.000 oneshot x1.00"}},
      {"a one-shot of a frame that took no gesture, 0.1 s before the context runs",
       [&] {
         inGesture(1, "Audio/touch");
         Frames(84);
         channel->PlayOneShot(Clip("Audio/touch"), 0.5f);
         Frames(6);
       },
       {"start 1 touch.wav at 0.000 oneshot x1.00", "start 1 touch.wav at 0.100 oneshot x0.50"}},
      {"a second gesture's one-shot, 1 s late: dropped as any late sound",
       [&] {
         inGesture(1, "Audio/touch");
         Frames(30);
         inGesture(2, "Audio/touch");
         Frames(60);
       },
       {"start 1 touch.wav at 0.000 oneshot x1.00"}},
      {"the touch's one-shot of a clip decoded only after the context runs",
       [&] {
         inGesture(1, "Audio/bgm");
         Frames(90);
       },
       {"start 1 bgm.wav at 0.000 oneshot x1.00"}},
      {"the touch's one-shot of a clip not decoded yet, the context running by its frame",
       [&] {
         graph->running = true;
         inGesture(1, "Audio/bgm");
         Frames(90);
       },
       {"start 1 bgm.wav at 0.000 oneshot x1.00"}},
      {"a later gesture's one-shot while the context runs keeps the rule of any late sound",
       [&] {
         graph->running = true;
         inGesture(1, "Audio/touch");
         inGesture(2, "Audio/bgm");
         Frames(90);
       },
       {"start 1 touch.wav at 0.000 oneshot x1.00"}},
      {"the page hidden and back before the context ran: the touch's sound is of the past",
       [&] {
         inGesture(1, "Audio/touch");
         Frames(30);
         device->SetSuspended(true);
         Frames(30);
         device->SetSuspended(false);
         Frames(30);
       },
       {"suspend", "resume"}},
      {"the engine stopped the channel before the context ran",
       [&] {
         inGesture(1, "Audio/touch");
         Frames(30);
         channel->Stop();
         Frames(60);
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    graph->clips["touch.wav"] = WebAudioGraph::Clip::Ready;
    graph->running = false;
    Made();
    c.asked();
    Calls calls = Made();
    std::erase_if(calls, [](const std::string& call) { return call.starts_with("volume") ||
                                                              call.starts_with("fetch"); });
    graph->running = true;
    device->OnGraphChanged();
    Decoded("bgm.wav");
    for (const std::string& call : Made()) calls.push_back(call);
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(device->Waiting(), 0);
  }
}

// A context that ran, then was suspended with the page and not let start again by the
// browser when the page came back: the gesture that starts it again is a starting gesture too.
TEST_F(PageSound, TheGestureThatStartsTheContextAgainAfterThePageCameBackIsOneToo) {
  graph->clips["touch.wav"] = WebAudioGraph::Clip::Ready;
  graph->running = false;
  graph->gesture = 1;
  channel->PlayOneShot(Clip("Audio/touch"), 1);
  graph->gesture = 0;
  graph->running = true;
  device->OnGraphChanged();
  device->SetSuspended(true);
  graph->running = false;
  device->SetSuspended(false);
  Made();
  graph->gesture = 2;
  channel->PlayOneShot(Clip("Audio/touch"), 1);
  graph->gesture = 0;
  Frames(60);
  graph->running = true;
  device->OnGraphChanged();
  EXPECT_EQ(Made(), (Calls{"volume 1 1.00", "start 1 touch.wav at 0.000 oneshot x1.00"}));
}

// What the engine does to a playing channel, as the graph is told it: Web Audio cannot pause
// or move a source, so a new one starts where the engine says the clip is.
TEST_F(PageSound, ChannelOperationsFollowTheEnginesPositions) {
  graph->clips["touch.wav"] = graph->clips["bgm.wav"] = WebAudioGraph::Clip::Ready;
  PlayOwn("Audio/bgm");
  channel->PlayOneShot(Clip("Audio/touch"), 0.5f);
  Frames(30);
  channel->SetVolume(0.25f);
  channel->Pause();
  Frames(60);  // held at 0.5 s
  channel->UnPause();
  Frames(6);
  channel->SetTime(1.25);
  channel->SetLoop(true);
  Frames(60);  // 1.25 + 1 wraps to 0.25 of the 2 s clip
  channel->SetLoop(false);
  channel->Stop();
  scene->Destroy(channel->gameObject());
  Frames(1);
  channel = nullptr;
  EXPECT_EQ(Made(), (Calls{"volume 1 1.00", "start 1 bgm.wav at 0.000",  //
                           "volume 1 1.00", "start 1 touch.wav at 0.000 oneshot x0.50",
                           "volume 1 0.25",  // the channel's gain: the one-shot's too
                           "stop voice 1", "start 1 bgm.wav at 0.500",  // pause, unpause
                           "stop voice 3", "start 1 bgm.wav at 1.250",  // the seek
                           "voice 4 loops", "voice 4 does not loop",    // as it plays
                           "stop voice 4", "stop voice 2", "close 1"}));
}

// The output's clock ran ahead of the game's (slow frames, a script's fixed steps) and the
// own clip's voice reached its end while the engine says the clip is at 0.5 s: turning the
// loop on starts it again there, looping.
TEST_F(PageSound, AnOwnClipThatRanOutAheadOfTheEngineStartsAgainWhereTheEngineSaysItIs) {
  graph->clips["bgm.wav"] = WebAudioGraph::Clip::Ready;
  PlayOwn("Audio/bgm");
  Frames(30);
  graph->ended.insert(1);
  Made();
  channel->SetLoop(true);
  EXPECT_EQ(Made(), (Calls{"voice 1 loops", "start 1 bgm.wav at 0.500 loop"}));
}

// A clip the browser cannot decode is reported once for the run and plays nothing; one it
// could not fetch is reported once, drops what waited for it and is fetched again next time.
TEST_F(PageSound, ClipsThatFailAreReportedOnceAndDropWhatWaited) {
  graph->clips["broken.wav"] = WebAudioGraph::Clip::Failed;
  channel->PlayOneShot(Clip("Audio/broken"), 1);
  channel->PlayOneShot(Clip("Audio/broken"), 1);
  channel->PlayOneShot(Clip("Audio/touch"), 1);
  channel->PlayOneShot(Clip("Audio/touch"), 1);
  graph->clips["touch.wav"] = WebAudioGraph::Clip::Unreachable;
  device->OnGraphChanged();
  EXPECT_EQ(device->Waiting(), 0);
  channel->PlayOneShot(Clip("Audio/touch"), 1);
  EXPECT_EQ(Made(), (Calls{"volume 1 1.00", "volume 1 1.00", "volume 1 1.00", "fetch touch.wav",
                           "volume 1 1.00", "volume 1 1.00", "fetch touch.wav"}));
  std::vector<std::string> warnings;
  for (const LogCapture::Line& line : log.lines) warnings.push_back(line.message);
  EXPECT_EQ(warnings,
            (std::vector<std::string>{
                "sound not played: broken.wav: damaged WAV sound (the browser said no)",
                "sound not played: touch.wav: not fetched (the browser said no); the next play "
                "fetches it again"}));
}

// The page hidden: the context is suspended, and a clip decoded meanwhile starts nothing
// until the page is back and its context runs again.
TEST_F(PageSound, NothingStartsWhileThePageIsInTheBackground) {
  PlayOwn("Audio/bgm");
  device->SetSuspended(true);
  Decoded("bgm.wav");
  EXPECT_EQ(device->Waiting(), 1);
  device->SetSuspended(false);
  device->OnGraphChanged();  // the context runs again
  EXPECT_EQ(Made(), (Calls{"volume 1 1.00", "fetch bgm.wav", "suspend", "resume",
                           "start 1 bgm.wav at 0.000"}));
}

}  // namespace
}  // namespace eng
