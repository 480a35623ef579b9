// Loading a large scene: N objects, each with a sprite renderer, spread over part files of
// 30,000 objects included by the scene file, then the start of play (every component is
// enabled). Loading must grow linearly with the objects: 300,000 well under a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Engine/Core/Scene.h"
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

BENCHMARK(BM_LoadScene)->Arg(100000)->Arg(300000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
