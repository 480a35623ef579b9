// The desktop media devices in real time, on the generated content:
// - BM_PlayToFirstMixedSample: a one-shot's play call to the end of the mixer callback that
//   mixed its first sample (SDL's dummy driver, which runs the mixer at the real rate). The
//   press itself reaches the play call within the frame that delivers it.
// - BM_VideoPlayToFirstPicture: a video's play call to its first picture being there for the
//   renderer, in wall time and in 60 Hz frames of a loop that sleeps out each frame.
// - BM_VideoDecodePerPicture: decoding and converting to RGBA, per picture, with the game
//   clock run ahead so that the worker never waits for the player.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Ffmpeg/FfmpegVideoDevice.h"
#include "Engine/Backends/Sdl/MixerAudioDevice.h"
#include "Engine/Core/Scene.h"
#include "Engine/Resources/Resources.h"
#include "Engine/Core/Platform.h"
#include "Engine/Video/VideoPlayer.h"

using namespace eng;
using WallClock = std::chrono::steady_clock;

namespace {

// The devices under measurement, installed for the benchmark's lifetime.
class BenchPlatform : public Platform {
 public:
  BenchPlatform() { InstallPlatform(this); }
  ~BenchPlatform() override { InstallPlatform(nullptr); }
  AudioDevice* audio() override { return audioDevice; }
  VideoDevice* video() override { return videoDevice; }
  AudioDevice* audioDevice = nullptr;
  VideoDevice* videoDevice = nullptr;
};

double Ms(WallClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

ResourceStore& Store() {
  static ResourceStore store;
  static bool opened = [] {
    std::string error;
    const bool ok = store.Open(RISEEYE_RESOURCE_DIR, &error);
    if (!ok) fprintf(stderr, "media_bench: %s\n", error.c_str());
    SetResources(&store);
    return ok;
  }();
  (void)opened;
  return store;
}

// The mixer on SDL's dummy driver (the real rate, no sound card needed) under one channel.
struct MixerScene {
  std::string error;
  std::unique_ptr<MixerAudioDevice> device;
  BenchPlatform platform;
  Scene scene{1};
  AudioSource* channel = nullptr;
  MixerScene() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    device = MixerAudioDevice::Open(&error);
    platform.audioDevice = device.get();
    channel = scene.CreateObject("Channel")->AddComponent<AudioSource>();
    scene.BeginPlay();
    scene.Tick(1.0 / 60);
  }
};

void BM_PlayToFirstMixedSample(benchmark::State& state) {
  MixerScene m;
  const AudioClipPtr press = Store().LoadAudio("Audio/touch");
  if (!m.device || !press) {
    state.SkipWithError(m.device ? "no Audio/touch in the resources" : m.error.c_str());
    return;
  }
  MixerAudioDevice* device = m.device.get();
  AudioSource* channel = m.channel;
  int64_t startFrame = 0;
  device->onStart = [&](const std::string&, int64_t frame) { startFrame = frame; };
  channel->PlayOneShot(press);  // decoded here, once: not part of what is measured
  double worst = 0, total = 0;
  int64_t plays = 0;
  for (auto _ : state) {
    // Calls land anywhere inside a buffer, as presses do.
    std::this_thread::sleep_for(std::chrono::microseconds(3000 + 1700 * (plays % 7)));
    const auto t0 = WallClock::now();
    channel->PlayOneShot(press);
    while (device->MixedFrames() <= startFrame) std::this_thread::yield();
    const double ms = Ms(WallClock::now() - t0);
    state.SetIterationTime(ms / 1000);
    worst = std::max(worst, ms);
    total += ms;
    ++plays;
    channel->Stop();
  }
  state.counters["mean_ms"] = total / std::max<int64_t>(plays, 1);
  state.counters["worst_ms"] = worst;
  state.counters["buffer_ms"] = 1000.0 * MixerAudioDevice::kBufferFrames / MixerAudioDevice::kRate;
}
BENCHMARK(BM_PlayToFirstMixedSample)
    ->UseManualTime()
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// What a clip's first play costs the frame loop, the longest clip (a piece of music) showing
// the worst of it: a person's play returns at once and the clip sounds once the decoder's
// thread has decoded it (to 48 kHz stereo; later plays reuse it); a script's play waits for
// that decode.
void BM_FirstPlayOfTheLongestClip(benchmark::State& state) {
  const AudioClipPtr music = Store().LoadAudio("Audio/BGM/Sunrise");
  if (!music) {
    state.SkipWithError("no Audio/BGM/Sunrise in the resources");
    return;
  }
  const bool scripted = state.range(0) != 0;
  double worstCall = 0, worstSounding = 0;
  for (auto _ : state) {
    // A device of its own each time: nothing decoded yet.
    MixerScene m;
    if (!m.device) {
      state.SkipWithError(m.error.c_str());
      return;
    }
    m.device->SetPlaysWaitForDecodes(scripted);
    bool started = false;
    m.device->onStart = [&](const std::string&, int64_t) { started = true; };
    AudioSource* channel = m.channel;
    channel->SetClip(music);
    const auto t0 = WallClock::now();
    channel->Play();
    const double call = Ms(WallClock::now() - t0);
    while (!started) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      m.device->StartDecoded();
    }
    const double sounding = Ms(WallClock::now() - t0);
    state.SetIterationTime(call / 1000);
    worstCall = std::max(worstCall, call);
    worstSounding = std::max(worstSounding, sounding);
    channel->Stop();
    m.device->onStart = nullptr;
  }
  state.counters["clip_seconds"] = music->length;
  state.counters["play_call_worst_ms"] = worstCall;
  state.counters["started_worst_ms"] = worstSounding;
}
BENCHMARK(BM_FirstPlayOfTheLongestClip)
    ->ArgName("scripted")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

struct VideoScene {
  FfmpegVideoDevice device;
  BenchPlatform platform;
  Scene scene{1};
  VideoPlayer* player = nullptr;
  VideoScene() {
    platform.videoDevice = &device;
    player = scene.CreateObject("Screen")->AddComponent<VideoPlayer>();
    player->SetPrepareFrames(0);
    scene.BeginPlay();
    scene.Tick(1.0 / 60);
  }
  ~VideoScene() { player->Stop(); }
  bool Picture() {
    VideoFrameView view;
    return device.CurrentFrame(*player, &view);
  }
};

void BM_VideoPlayToFirstPicture(benchmark::State& state) {
  const VideoClipPtr clip = Store().LoadVideo("Video/Kaelo");
  if (!clip) {
    state.SkipWithError("no Video/Kaelo in the resources");
    return;
  }
  VideoScene v;
  double worstMs = 0, total = 0, worstFrames = 0;
  int64_t plays = 0;
  for (auto _ : state) {
    v.player->SetClip(clip);
    const auto t0 = WallClock::now();
    v.player->Play();
    // The frame loop: the play happened in this frame's update; its media step and its
    // rendering follow, then the next frames, each slept out to 1/60 s.
    int frames = 0;
    auto frameStart = t0;
    for (;;) {
      v.scene.Tick(1.0 / 60);
      if (v.Picture()) break;
      ++frames;
      frameStart += std::chrono::microseconds(16667);
      std::this_thread::sleep_until(frameStart);
    }
    const double ms = Ms(WallClock::now() - t0);
    state.SetIterationTime(ms / 1000);
    worstMs = std::max(worstMs, ms);
    worstFrames = std::max(worstFrames, static_cast<double>(frames));
    total += ms;
    ++plays;
    v.player->SetClip(nullptr);
  }
  state.counters["mean_ms"] = total / std::max<int64_t>(plays, 1);
  state.counters["worst_ms"] = worstMs;
  state.counters["worst_frames_after_play"] = worstFrames;
}
BENCHMARK(BM_VideoPlayToFirstPicture)
    ->UseManualTime()
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);

void BM_VideoDecodePerPicture(benchmark::State& state) {
  const VideoClipPtr clip = Store().LoadVideo("Video/Kaelo");
  if (!clip) {
    state.SkipWithError("no Video/Kaelo in the resources");
    return;
  }
  VideoScene v;
  int64_t pictures = 0;
  double seconds = 0;
  for (auto _ : state) {
    v.player->SetClip(clip);
    v.player->Play();
    while (!v.player->isPlaying()) {
      v.scene.Tick(0);
      std::this_thread::yield();
    }
    const long before = v.device.DecodedFrames();
    const auto t0 = WallClock::now();
    // A picture's worth of game time at each step, and the next step only once that picture
    // is shown: the worker decodes back to back.
    VideoFrameView view;
    uint64_t serial = 0;
    const int count = static_cast<int>(clip->length * 30 + 0.5);
    for (int i = 1; i < count; ++i) {
      v.scene.Tick(1.0 / 30);
      while (!v.device.CurrentFrame(*v.player, &view) || view.serial == serial)
        std::this_thread::yield();
      serial = view.serial;
    }
    const double took = std::chrono::duration<double>(WallClock::now() - t0).count();
    state.SetIterationTime(took);
    seconds += took;
    pictures += v.device.DecodedFrames() - before;
    v.player->SetClip(nullptr);
  }
  state.counters["ms_per_picture"] = 1000 * seconds / std::max<int64_t>(pictures, 1);
  state.counters["pictures"] = static_cast<double>(pictures);
}
BENCHMARK(BM_VideoDecodePerPicture)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
