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
  if (!OpenAtBenchSize(platform, state)) return;
  std::string error;
  eng::AppSession session;
  if (!session.Start(Options(data), platform, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  std::istringstream script(
      "click /Canvas/OpenDevice\nwait 1\npress /World/Device/Img/Button\nrelease\nwait 3\n"
      "call /World/Device/Img/Lens LightEyeAnimator.TestPlay\nwait 0.2\n");
  eng::ScriptRunner runner(session);
  runner.Play(script, "bench");
  session.AttachScript(&runner);
  while (!runner.done()) session.Step(session.fixedStep());
  session.AttachScript(nullptr);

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

}  // namespace

BENCHMARK_MAIN();
