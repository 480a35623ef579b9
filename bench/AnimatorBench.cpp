// Steady animation frames: 100 machines each playing a looping clip with one track and one
// event. Besides the time per frame it counts heap allocations per frame, which must be zero;
// the program exits with failure when they are not.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "Engine/Anim/AnimationSystem.h"
#include "Engine/Anim/Animator.h"
#include "Engine/Anim/AnimatorControllerFile.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Session/EngineTypes.h"
#include "bench/CountingAllocator.h"

namespace {
bool g_failed = false;
}  // namespace

namespace {
using namespace eng;

class BeatCounter : public BehaviourOf<BeatCounter> {
 public:
  void Beat() { ++beats; }
  long beats = 0;
};

constexpr const char* kPulse = R"({
  "clips": {"pulse": {"length": 0.5, "loop": true,
    "tracks": [{"property": "position.y", "keys": [[0, 0], [0.25, 1], [0.5, 0]]}],
    "events": [{"time": 0.1, "op": "Beat"}]}},
  "states": [{"name": "pulse", "clip": "pulse"}]})";

void HundredLoopingMachines(benchmark::State& state) {
  RegisterEngineTypes();
  std::string problem;
  AnimatorControllerPtr pulse = ParseAnimatorController(kPulse, "pulse", &problem);
  if (!pulse) {
    state.SkipWithError(problem.c_str());
    g_failed = true;
    return;
  }
  Scene scene(1);
  for (int i = 0; i < 100; ++i) {
    GameObject* o = scene.CreateObject("Machine" + std::to_string(i));
    o->AddComponent<BeatCounter>();
    o->AddComponent<Animator>()->SetController(pulse);
  }
  scene.BeginPlay();
  // Past every first entry and first loop wrap.
  for (int i = 0; i < 120; ++i) scene.Tick(1.0 / 60.0);

  int64_t frames = 0;
  bench::StartCountingAllocations();
  for (auto _ : state) {
    scene.Tick(1.0 / 60.0);
    ++frames;
  }
  const std::size_t allocations = bench::StopCountingAllocations();
  if (!bench::CountingAllocationsWorks()) {
    state.SetLabel("allocations not counted under the address sanitizer");
    return;
  }
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
  if (allocations != 0) {
    g_failed = true;
    state.SkipWithError("steady animation frames allocated on the heap");
  }
}
BENCHMARK(HundredLoopingMachines);
}  // namespace

RISEEYE_REGISTER(BeatCounter) { type.Operation("Beat", &BeatCounter::Beat); }

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return g_failed ? EXIT_FAILURE : EXIT_SUCCESS;
}
