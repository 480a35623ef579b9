// The desktop window's figures: start-up to the first drawn frame, and per frame the CPU time
// of the engine (the scene's frame and its draw list) and of the renderer's submission (the
// GL calls for the list), median and 99th percentile at 720x1280 with the device open and
// the lens animating (thread CPU time), and the whole frame with the GL work finished
// (glFinish, wall time: that part measures Mesa's software renderer, not us). Peak memory (the
// process's largest resident size) is reported with each.
//
// Runs on SDL's offscreen driver, so it needs no display:
//   build/release/bench/window_bench
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <vector>

#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/ScriptRunner.h"

namespace {

// A fresh data folder, removed afterwards.
struct DataFolder {
  DataFolder() {
    char pattern[] = "/tmp/riseeye-bench-XXXXXX";
    if (mkdtemp(pattern)) path = pattern;
  }
  ~DataFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// CPU time of this thread: what the engine and the submission cost, whatever else the machine
// runs (Mesa's rasteriser works on threads of its own).
double ThreadCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// CPU time of the whole process: the engine's thread and Mesa's rasteriser threads, what a
// frame costs the machine whatever else runs on it.
double ProcessCpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double Percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const size_t i =
      std::min(samples.size() - 1, static_cast<size_t>(p * static_cast<double>(samples.size())));
  return samples[i];
}

eng::SessionOptions Options(const DataFolder& data) {
  eng::SessionOptions options;
  options.scene = RISEEYE_SOURCE_DIR "/Assets/Scenes/Main.scene.json";
  options.resources = RISEEYE_RESOURCE_DIR;
  options.dataDir = data.path;
  return options;
}

constexpr int kWidth = 720, kHeight = 1280;

// The window at exactly the size the figures name: fitted to the display, the offscreen
// driver's small display would shrink it. A window that still draws at another size is an
// error rather than a figure for the wrong size.
bool OpenAtBenchSize(eng::SdlPlatform& platform, benchmark::State& state) {
  eng::SdlWindowOptions window;
  window.width = kWidth;
  window.height = kHeight;
  window.fitToDisplay = false;
  window.resizable = false;
  window.vsync = false;
  std::string error;
  if (!platform.Open(window, &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  int width = 0, height = 0;
  platform.window().DrawableSize(width, height);
  state.counters["drawn_width"] = width;
  state.counters["drawn_height"] = height;
  if (width != kWidth || height != kHeight) {
    const std::string why = "the window draws at " + std::to_string(width) + "x" +
                            std::to_string(height) + ", not " + std::to_string(kWidth) + "x" +
                            std::to_string(kHeight);
    state.SkipWithError(why.c_str());
    return false;
  }
  return true;
}

// The device open and transformed, the lens cycling its colours without end (TestPlay).
constexpr const char* kTransforming =
    "click /Canvas/OpenDevice\nwait 1\npress /World/Device/Img/Button\nrelease\nwait 3\n"
    "call /World/Device/Img/Lens LightEyeAnimator.TestPlay\nwait 0.2\n";

// The window at the bench's size, the session started on the default scene and the script
// played to its end.
bool OpenAndPlay(eng::SdlPlatform& platform, eng::AppSession& session, const DataFolder& data,
                 const char* script, benchmark::State& state) {
  if (!OpenAtBenchSize(platform, state)) return false;
  std::string error;
  if (!session.Start(Options(data), platform, &error)) {
    state.SkipWithError(error.c_str());
    return false;
  }
  std::istringstream lines(script);
  eng::ScriptRunner runner(session);
  runner.Play(lines, "bench");
  session.AttachScript(&runner);
  while (!runner.done()) session.Step(session.fixedStep());
  session.AttachScript(nullptr);
  return true;
}

// The window's render device with the renderer's submission timed apart from the GL work
// it queues and from showing the frame.
class TimedPlatform : public eng::SdlPlatform {
 public:
  struct Device : eng::RenderDevice {
    void Render(const eng::DrawList& list) override {
      const double start = ThreadCpuMicros();
      platform->renderer().Render(list);
      submitted = ThreadCpuMicros() - start;
      // Mesa draws the frame; the next frame's submission starts with nothing queued.
      glFinish();
      platform->window().Present();
      spent = ThreadCpuMicros() - start;
    }
    TimedPlatform* platform = nullptr;
    double submitted = 0, spent = 0;  // thread CPU microseconds
  };
  TimedPlatform() { device.platform = this; }
  eng::RenderDevice* render() override { return &device; }
  Device device;
};

void BM_StartupToFirstFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  for (auto _ : state) {
    DataFolder data;
    const auto start = Clock::now();
    eng::SdlPlatform platform;
    std::string error;
    if (!OpenAtBenchSize(platform, state)) return;
    eng::AppSession session;
    if (!session.Start(Options(data), platform, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    session.Step(session.fixedStep());
    glFinish();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    session.Shutdown();
  }
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_StartupToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The device open and transformed, the lens cycling its colours without end (TestPlay), then
// frames: each writes the lens material and draws the whole scene.
void BM_DeviceOpenFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  DataFolder data;
  TimedPlatform platform;
  eng::AppSession session;
  if (!OpenAndPlay(platform, session, data, kTransforming, state)) return;

  std::vector<double> engine, submission, whole;
  for (auto _ : state) {
    const auto start = Clock::now();
    const double cpuStart = ThreadCpuMicros();
    session.Step(session.fixedStep());
    const double cpu = ThreadCpuMicros() - cpuStart;
    whole.push_back(Micros(Clock::now() - start));
    engine.push_back(cpu - platform.device.spent);
    submission.push_back(platform.device.submitted);
  }
  state.counters["engine_median_us"] = Percentile(engine, 0.5);
  state.counters["engine_p99_us"] = Percentile(engine, 0.99);
  state.counters["submit_median_us"] = Percentile(submission, 0.5);
  state.counters["submit_p99_us"] = Percentile(submission, 0.99);
  state.counters["frame_median_us"] = Percentile(whole, 0.5);
  state.counters["frame_p99_us"] = Percentile(whole, 0.99);
  state.counters["peak_MB"] = PeakMegabytes();
  session.Shutdown();
}
BENCHMARK(BM_DeviceOpenFrame)->Iterations(1200)->Unit(benchmark::kMicrosecond);

// The screen's states, each reached by a script from the start.
struct ScreenState {
  const char* name;
  const char* script;
};
const ScreenState kStates[] = {
    {"transforming", kTransforming},
    {"wall",
     "click /Canvas/OpenDevice\nwait 1\npress /World/Device/Img/Button\nrelease\nwait 3\n"
     "click /Canvas/OpenCard\nwait 1\n"},
    {"settings", "wait 1\ntoggle /Canvas/SettingsButton on\nwait 0.3\n"},
};

// The frames a platform's device is given, kept so that they can be drawn again.
class KeepingPlatform : public eng::SdlPlatform {
 public:
  struct Device : eng::RenderDevice {
    void Render(const eng::DrawList& list) override { kept = list; }
    eng::DrawList kept;
  };
  eng::RenderDevice* render() override { return &device; }
  Device device;
};

// A state's frame drawn and finished by Mesa, against the background alone (the list's
// background item and nothing else), in turn, with the renderer's shortcuts and with every
// item drawn whole and blended. Timed in the process's CPU time (this thread's submission and
// Mesa's rasteriser threads), which a shared machine's load stretches far less than wall
// time. Run with LP_NUM_THREADS=1 for one core's figures.
void BM_StateFrameAgainstBackground(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  const ScreenState& screen = kStates[state.range(0)];
  state.SetLabel(screen.name);
  DataFolder data;
  KeepingPlatform platform;
  eng::AppSession session;
  if (!OpenAndPlay(platform, session, data, screen.script, state)) return;
  session.Step(session.fixedStep());

  eng::DrawList full = platform.device.kept;
  eng::DrawList background = full;
  background.items.clear();
  for (const eng::DrawItem& item : full.items)
    if (item.object && item.object->Path() == "/BackCanvas/Background") background.items.push_back(item);
  if (background.items.size() != 1) {
    state.SkipWithError("the frame has no background item");
    return;
  }
  eng::GlRenderer& renderer = platform.renderer();
  const double screenPixels = static_cast<double>(full.width) * full.height;
  // One frame drawn and finished, in milliseconds; its overdraw kept.
  auto draw = [&](const eng::DrawList& list, bool whole, double* overdraw) {
    renderer.SetDrawEveryItemWhole(whole);
    const double start = ProcessCpuMicros();
    renderer.Render(list);
    glFinish();
    const double ms = (ProcessCpuMicros() - start) / 1000;
    *overdraw = renderer.lastFrame().drawnPixels / screenPixels;
    return ms;
  };
  double overdraw = 0, overdrawWhole = 0, blended = 0, unused = 0;
  int drawn = 0;
  for (bool whole : {false, true}) {  // every picture loaded and measured first
    draw(full, whole, &unused);
    draw(background, whole, &unused);
  }
  std::vector<double> frame, floor, ratio, ratioWhole;
  for (auto _ : state) {
    const double f = draw(full, false, &overdraw);
    blended = renderer.lastFrame().blendedPixels / screenPixels;
    drawn = renderer.lastFrame().drawnItems;
    const double b = draw(background, false, &unused);
    const double fw = draw(full, true, &overdrawWhole);
    const double bw = draw(background, true, &unused);
    frame.push_back(f);
    floor.push_back(b);
    ratio.push_back(f / b);
    ratioWhole.push_back(fw / bw);
  }
  renderer.SetDrawEveryItemWhole(false);
  state.counters["frame_ms"] = Percentile(frame, 0.5);
  state.counters["background_ms"] = Percentile(floor, 0.5);
  state.counters["ratio_median"] = Percentile(ratio, 0.5);
  state.counters["ratio_p10"] = Percentile(ratio, 0.1);
  state.counters["ratio_p90"] = Percentile(ratio, 0.9);
  state.counters["whole_ratio_median"] = Percentile(ratioWhole, 0.5);
  state.counters["overdraw"] = overdraw;
  state.counters["overdraw_blended"] = blended;
  state.counters["overdraw_whole"] = overdrawWhole;
  state.counters["items"] = static_cast<double>(full.items.size());
  state.counters["drawn_items"] = drawn;
  session.Shutdown();
}
BENCHMARK(BM_StateFrameAgainstBackground)
    ->DenseRange(0, 2)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
