// Loading a large scene: N objects, each with a sprite renderer, spread over part files of
// 30,000 objects included by the scene file, then the start of play (every component is
// enabled). Loading must grow linearly with the objects: 300,000 well under a second.
// The default scene's start as the app makes it before its first frame: the whole session
// start, and its steps alone (the resource index read, the scene's files built into objects,
// the start of play, the first frame).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Core/Scene.h"
#include "Engine/Resources/Resources.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "Engine/Session/EngineTypes.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
constexpr int kPerPart = 30000;

// Writes Scenes/Big.scene.json and its parts for `objects` objects; returns the scene file.
fs::path WriteScene(const fs::path& root, int objects) {
  fs::create_directories(root / "Scenes");
  std::string scene = R"({"objects": [)";
  for (int part = 0; part * kPerPart < objects; ++part) {
    const std::string name = "Scenes/Part" + std::to_string(part) + ".json";
    std::ofstream out(root / name);
    out << "[";
    const int count = std::min(kPerPart, objects - part * kPerPart);
    for (int i = 0; i < count; ++i)
      out << (i ? "," : "") << R"({"name": "o)" << i
          << R"(", "components": [{"type": "SpriteRenderer", "sortingOrder": )" << i % 7 << "}]}";
    out << "]";
    scene += std::string(part ? "," : "") + R"({"include": ")" + name + R"("})";
  }
  std::ofstream(root / "Scenes/Big.scene.json") << scene << "]}";
  return root / "Scenes/Big.scene.json";
}

void BM_LoadScene(benchmark::State& state) {
  RegisterEngineTypes();
  const int objects = static_cast<int>(state.range(0));
  const fs::path root = fs::temp_directory_path() / ("riseeye-bench-" + std::to_string(::getpid()));
  const fs::path file = WriteScene(root, objects);
  SetAssetsRoot(root);
  SceneLimits limits;
  limits.objects = objects;
  for (auto _ : state) {
    auto scene = std::make_unique<Scene>(1);
    std::string error;
    if (!LoadScene(*scene, file, &error, limits)) {
      state.SkipWithError(error.c_str());
      break;
    }
    scene->BeginPlay();
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["objects"] = objects;
  std::error_code ec;
  fs::remove_all(root, ec);
}
}  // namespace

struct DefaultScene {
  fs::path data = fs::temp_directory_path() / ("riseeye-bench-data-" + std::to_string(::getpid()));
  SessionOptions options;
  DefaultScene() {
    options.scene = RISEEYE_SOURCE_DIR "/Assets/Scenes/Main.scene.json";
    options.resources = RISEEYE_RESOURCE_DIR;
    options.dataDir = data;
  }
  ~DefaultScene() {
    std::error_code ec;
    fs::remove_all(data, ec);
  }
};

// The session's start: resources, settings, the scene built and started; with an argument
// of 1, its first frame too.
void BM_StartDefaultScene(benchmark::State& state) {
  DefaultScene def;
  const bool frame = state.range(0) != 0;
  for (auto _ : state) {
    HeadlessSession session;
    std::string error;
    if (!session.Start(def.options, &error)) return state.SkipWithError(error.c_str());
    if (frame) session.Frame();
    state.PauseTiming();
    session.Shutdown();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartDefaultScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The resource index alone.
void BM_OpenResourceIndex(benchmark::State& state) {
  for (auto _ : state) {
    ResourceStore store;
    std::string error;
    if (!store.Open(RISEEYE_RESOURCE_DIR, &error)) return state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_OpenResourceIndex)->Unit(benchmark::kMillisecond);

// The scene's files built into objects, without the start of play.
void BM_BuildDefaultScene(benchmark::State& state) {
  DefaultScene def;
  HeadlessSession session;
  std::string error;
  if (!session.Start(def.options, &error)) return state.SkipWithError(error.c_str());
  for (auto _ : state) {
    auto scene = std::make_unique<Scene>(1);
    if (!LoadScene(*scene, def.options.scene, &error)) return state.SkipWithError(error.c_str());
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildDefaultScene)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LoadScene)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
