// The draw list of the default scene with the device open and a figure on its anchor, built
// once a frame while the scene runs (the halo turns, the stars twinkle, the lens glows, the
// figure bobs). Reports the time of one build and its heap allocations once the list has
// reached its working size; a touch's hit test on top of a build.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Drawing/DrawListBuilder.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Input/HitTest.h"
#include "bench/CountingAllocator.h"

using namespace eng;

namespace {

struct OpenDevice {
  std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("drawlist-bench-" + std::to_string(::getpid()));
  HeadlessSession session;
  DrawList list;
  bool ok = false;

  OpenDevice() {
    SessionOptions options;
    options.scene = RISEEYE_SOURCE_DIR "/Assets/Scenes/Main.scene.json";
    options.resources = RISEEYE_RESOURCE_DIR;
    options.dataDir = data;
    std::string error;
    if (!session.Start(options, &error)) return;
    ScriptRunner runner(session);
    for (const char* line : {"click /Canvas/OpenDevice", "wait 1", "press /World/Device/Img/Button",
                             "release", "wait 3"})
      if (!runner.RunLine(line, &error)) return;
    // Warm up: the list and every string in it reach their working size.
    for (int i = 0; i < 120; ++i) Frame();
    ok = true;
  }
  ~OpenDevice() {
    session.Shutdown();
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
  }
  void Frame() {
    session.Frame();
    BuildDrawList(*session.scene(), list);
  }
};

void BM_BuildDrawList(benchmark::State& state) {
  OpenDevice scene;
  if (!scene.ok) return state.SkipWithError("the default scene did not start");
  for (auto _ : state) BuildDrawList(*scene.session.scene(), scene.list);
  state.counters["items"] = static_cast<double>(scene.list.items.size());
}
BENCHMARK(BM_BuildDrawList)->Unit(benchmark::kMicrosecond);

void BM_BuildDrawListAllocations(benchmark::State& state) {
  OpenDevice scene;
  if (!scene.ok) return state.SkipWithError("the default scene did not start");
  std::size_t allocations = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    scene.session.Frame();
    bench::StartCountingAllocations();
    BuildDrawList(*scene.session.scene(), scene.list);
    allocations += bench::StopCountingAllocations();
    ++frames;
  }
  const double perFrame = static_cast<double>(allocations) / static_cast<double>(frames);
  state.counters["allocations_per_build"] = benchmark::Counter(perFrame);
  if (bench::CountingAllocationsWorks() && allocations > 0)
    state.SkipWithError("a steady frame's draw list allocated");
}
BENCHMARK(BM_BuildDrawListAllocations)->Unit(benchmark::kMicrosecond)->Iterations(600);

void BM_TouchHitTest(benchmark::State& state) {
  OpenDevice scene;
  if (!scene.ok) return state.SkipWithError("the default scene did not start");
  const Scene& s = *scene.session.scene();
  const Vec2 centre{s.screen().width / 2.0f, s.screen().height / 2.0f};
  for (auto _ : state) benchmark::DoNotOptimize(HitTestAt(s, scene.list, centre).object);
}
BENCHMARK(BM_TouchHitTest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
