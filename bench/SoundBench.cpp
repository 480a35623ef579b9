// The window's sound as a person meets it: a transforming minute in the real window (SDL's
// offscreen driver, the default scene, SDL's dummy audio driver, which mixes in real time),
// the frame loop paced to 60 Hz as a display's vsync would, and the device button tapped
// every few seconds at a random point of a frame, as a person's SDL events. Each round logs:
// - every frame whose loop time included a decode (the frame loop waiting for the decoder);
// - the sounds that had to wait for their clip's decode (started late, off the frame loop);
// - press to sound: the tap's release (the event the device answers) to the end of the mixer
//   callback that mixed the first sample of the sound it started, apart for the presses whose
//   clip was first loaded by the press itself (and so waited for its decode) and for the
//   opening tap (a second after the window opened, while its first frames still load);
// - the mixer's callbacks: the longest gap between two, and the underruns, counted as gaps
//   longer than two buffers (an output holding two buffers runs dry then).
//
//   build/release/bench/sound_bench [--benchmark_filter=...]
//   RISEEYE_SOUND_ROUND_SECONDS=60 (default) sets a round's length.
#include <SDL.h>
#include <SDL_mixer.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Scene.h"
#include "Engine/Input/EventSystem.h"
#include "Engine/Session/AppSession.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
      .count();
}

struct DataFolder {
  DataFolder() {
    char pattern[] = "/tmp/riseeye-sound-bench-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~DataFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// What the mixer's thread sees: when the buffer holding a start was mixed, and the gaps
// between callbacks. Written there, read by the loop.
struct MixWatch {
  eng::MixerAudioDevice* device = nullptr;
  std::atomic<int64_t> target{-1};  // output frame of the start being waited for
  std::atomic<int64_t> mixedAtNs{0};
  std::atomic<int64_t> lastCallNs{0};
  std::atomic<int64_t> longestGapNs{0};
  std::atomic<int> underruns{0};
  int64_t bufferNs = 0;

  // A post effect runs in the callback after the channels are mixed and before the device's
  // own count moves on: the count is this buffer's first frame.
  static void Effect(int, void*, int bytes, void* self) {
    auto* w = static_cast<MixWatch*>(self);
    const int64_t now = NowNs();
    const int64_t last = w->lastCallNs.exchange(now);
    if (last != 0) {
      const int64_t gap = now - last;
      if (gap > w->longestGapNs.load()) w->longestGapNs = gap;
      if (gap > 2 * w->bufferNs) ++w->underruns;
    }
    const int64_t first = w->device->MixedFrames();
    const int64_t t = w->target.load();
    if (t >= 0 && t < first + bytes / 4 && w->mixedAtNs.load() == 0) w->mixedAtNs = now;
  }
};

// Where a finger presses `path` now: the middle of where a touch reaches it. One draw list
// for all its points, so that aiming costs the frame loop nothing a person would notice (a
// hit test of its own for each point of a fine scan held the loop for a second at a time,
// and the tap waiting on it).
bool PointOn(eng::AppSession& session, const std::string& path, int& x, int& y) {
  eng::Scene* scene = session.scene();
  eng::GameObject* target = scene ? scene->FindPath(path) : nullptr;
  eng::Vec2 middle;
  if (!target || !scene->System<eng::EventSystem>().TouchReaches(*target, &middle)) return false;
  x = static_cast<int>(middle.x);
  y = static_cast<int>(middle.y);
  return true;
}

void Mouse(Uint32 type, int x, int y) {
  SDL_Event e{};
  e.type = type;
  e.button.button = SDL_BUTTON_LEFT;
  e.button.x = x;
  e.button.y = y;
  SDL_PushEvent(&e);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_TransformingMinute(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const char* given = getenv("RISEEYE_SOUND_ROUND_SECONDS");
  const double roundSeconds = given ? std::max(5.0, atof(given)) : 60.0;
  std::vector<double> worstPerRound;
  int64_t decodeFrames = 0, lateStarts = 0, underruns = 0;
  std::atomic<int64_t> unanswered{0};
  double longestGapMs = 0, worstLoopMs = 0;
  std::vector<double> all, loops, firstPlays, openings;
  uint32_t seed = 1;
  std::atomic<int64_t> presses{0};
  for (auto _ : state) {
    DataFolder data;
    eng::SdlPlatform platform;
    eng::SdlWindowOptions window;
    window.width = 540;
    window.height = 960;
    window.vsync = false;
    std::string error;
    eng::AppSession session;
    eng::SessionOptions options;
    options.scene = RISEEYE_SOURCE_DIR "/Assets/Scenes/Main.scene.json";
    options.resources = RISEEYE_RESOURCE_DIR;
    options.dataDir = data.path;
    options.prepareFrames = 0;
    if (!platform.Open(window, &error) || !session.Start(options, platform, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    auto* mixer = static_cast<eng::MixerAudioDevice*>(platform.audio());
    if (!mixer) {
      state.SkipWithError("no mixer: the dummy audio driver did not open");
      return;
    }
    MixWatch watch;
    watch.device = mixer;
    watch.bufferNs = 1'000'000'000LL * eng::MixerAudioDevice::kBufferFrames /
                     eng::MixerAudioDevice::kRate;
    Mix_RegisterEffect(MIX_CHANNEL_POST, &MixWatch::Effect, nullptr, &watch);
    // The start the loop waits for: the first sound started after the tap's release.
    std::atomic<int64_t> releasedNs{0};
    std::atomic<bool> awaitingStart{false};
    int64_t lateBefore = 0;
    bool startWasLate = false;
    std::string startedFile;
    mixer->onStart = [&](const std::string& file, int64_t frame) {
      // The tap's own sound: the opening's, then a form's (the waiting loop plays its own).
      const bool tapsSound = file.find("/Trans/") != std::string::npos ||
                             file.ends_with("/start.wav");
      if (!tapsSound || !awaitingStart.exchange(false)) return;
      startWasLate = mixer->LateStarts() != lateBefore;
      startedFile = file;
      watch.mixedAtNs = 0;
      watch.target = frame;
    };
    std::atomic<int> tapX{-1}, tapY{-1};
    std::atomic<bool> ending{false};
    // The device answers a press only once its transformation is over: taps wait for that, as
    // a person waits for the figure, so that every tap is answered by its sound.
    std::atomic<bool> answers{true};
    int x = 0, y = 0;
    if (PointOn(session, "/Canvas/OpenDevice", x, y)) {
      tapX = x;
      tapY = y;
    }
    // A person's taps, from a thread of their own, so that each lands anywhere in a frame.
    std::thread person([&, seed = seed++] {
      std::mt19937 random(seed);
      std::uniform_real_distribution<double> jitter(0.0, 0.5);
      double next = 1.0;
      const auto begun = Clock::now();
      while (!ending) {
        std::this_thread::sleep_until(begun + std::chrono::duration<double>(next));
        while (!ending && !answers) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::this_thread::sleep_for(std::chrono::duration<double>(jitter(random)));
        if (ending) break;
        Mouse(SDL_MOUSEBUTTONDOWN, tapX, tapY);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        awaitingStart = false;
        watch.target = -1;
        watch.mixedAtNs = 0;
        if (releasedNs.exchange(NowNs()) != 0) ++unanswered;
        awaitingStart = true;
        Mouse(SDL_MOUSEBUTTONUP, tapX, tapY);
        ++presses;
        next = std::chrono::duration<double>(Clock::now() - begun).count() + 1.5;
      }
    });
    std::vector<double> round;
    const auto started = Clock::now();
    auto frameDue = started;
    int64_t frame = 0;
    bool aimed = false;
    while (Ms(Clock::now() - started) < roundSeconds * 1000) {
      // Once the device is open, the taps go to its button.
      if (!aimed && Ms(Clock::now() - started) > 3000 &&
          PointOn(session, "/World/Device/Img/Button", x, y)) {
        tapX = x;
        tapY = y;
        aimed = true;
      }
      const int64_t waitsBefore = mixer->DecodeWaits();
      lateBefore = mixer->LateStarts();
      const auto loopStart = Clock::now();
      session.Step(platform.FrameDelta());
      const double loopMs = Ms(Clock::now() - loopStart);
      if (const VessaRiseEye* device = VessaRiseEye::instance.get())
        answers = !device->isHenshining && !awaitingStart;
      loops.push_back(loopMs);
      worstLoopMs = std::max(worstLoopMs, loopMs);
      if (mixer->DecodeWaits() != waitsBefore) {
        ++decodeFrames;
        fprintf(stderr, "sound_bench: frame %lld waited for a decode (%.1f ms)\n",
                static_cast<long long>(frame), loopMs);
      }
      ++frame;
      const int64_t released = releasedNs, mixed = watch.mixedAtNs;
      if (released != 0 && mixed != 0 && mixed > released) {
        const double ms = static_cast<double>(mixed - released) / 1e6;
        if (ms > 100)
          fprintf(stderr, "sound_bench: %.0f ms from a release to %s%s\n", ms,
                  startedFile.c_str(), startWasLate ? " (decoded at its play)" : "");
        // A clip first loaded by the press itself waited for its decode, and the opening comes
        // while the first frames still load their pictures: both apart.
        const bool opening = startedFile.ends_with("/start.wav");
        (opening ? openings : startWasLate ? firstPlays : round).push_back(ms);
        if (!startWasLate && !opening) all.push_back(ms);
        releasedNs = 0;
      }
      // A display's vsync: frames every 1/60 s.
      frameDue += std::chrono::microseconds(16667);
      if (frameDue < Clock::now()) frameDue = Clock::now();
      std::this_thread::sleep_until(frameDue);
    }
    ending = true;
    person.join();
    if (releasedNs != 0) ++unanswered;
    state.ResumeTiming();
    lateStarts += mixer->LateStarts();
    underruns += watch.underruns;
    longestGapMs = std::max(longestGapMs, static_cast<double>(watch.longestGapNs) / 1e6);
    Mix_UnregisterEffect(MIX_CHANNEL_POST, &MixWatch::Effect);
    mixer->onStart = nullptr;
    worstPerRound.push_back(round.empty() ? 0 : *std::max_element(round.begin(), round.end()));
    session.Shutdown();
  }
  std::string worsts;
  for (double w : worstPerRound) {
    char text[32];
    snprintf(text, sizeof text, "%s%.1f", worsts.empty() ? "" : " ", w);
    worsts += text;
  }
  fprintf(stderr, "sound_bench: worst press to sound per round (ms): %s\n", worsts.c_str());
  state.counters["frames_with_a_decode"] = static_cast<double>(decodeFrames);
  state.counters["late_starts"] = static_cast<double>(lateStarts);
  state.counters["presses"] = static_cast<double>(presses.load());
  state.counters["unanswered"] = static_cast<double>(unanswered.load());
  state.counters["press_to_sound_median_ms"] = Percentile(all, 0.5);
  state.counters["press_to_sound_worst_ms"] =
      all.empty() ? 0 : *std::max_element(all.begin(), all.end());
  state.counters["opening_worst_ms"] =
      openings.empty() ? 0 : *std::max_element(openings.begin(), openings.end());
  state.counters["first_plays"] = static_cast<double>(firstPlays.size());
  state.counters["first_play_worst_ms"] =
      firstPlays.empty() ? 0 : *std::max_element(firstPlays.begin(), firstPlays.end());
  state.counters["loop_median_ms"] = Percentile(loops, 0.5);
  state.counters["loop_worst_ms"] = worstLoopMs;
  state.counters["callback_gap_worst_ms"] = longestGapMs;
  state.counters["underruns"] = static_cast<double>(underruns);
}
BENCHMARK(BM_TransformingMinute)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
