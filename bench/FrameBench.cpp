// One frame of the loop under a heavy steady load: 10,000 routines each waiting 0.5 to 2 s
// at a time, 1,000 running tweens and 100 animation state machines playing a looping clip
// with one track and one event. Reports the time of a frame and the heap allocations of a
// steady frame (one in which nothing starts or ends).
#include <benchmark/benchmark.h>

#include <memory>

#include "Engine/Anim/Animator.h"
#include "Engine/Anim/AnimatorControllerFile.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Session/EngineTypes.h"
#include "bench/CountingAllocator.h"

using namespace eng;

namespace {

class Waiter : public BehaviourOf<Waiter> {
 public:
  int beats = 0;
  void Beat() { ++beats; }
};

Routine WaitForever(Random& random, int& wakes) {
  for (;;) {
    co_await Wait(random.Range(0.5f, 2.0f));
    ++wakes;
  }
}

struct Load {
  std::unique_ptr<Scene> scene = std::make_unique<Scene>(1);
  int wakes = 0;

  Load() {
    RegisterEngineTypes();
    GameObject* root = scene->CreateObject("Root");
    // 100 runners of 100 routines each.
    std::vector<Waiter*> runners;
    for (int i = 0; i < 100; ++i)
      runners.push_back(scene->CreateObject("Runner", root)->AddComponent<Waiter>());
    // 1,000 sprites whose alpha fades run far longer than the benchmark.
    for (int i = 0; i < 1000; ++i) {
      auto* sprite = scene->CreateObject("Sprite", root)->AddComponent<SpriteRenderer>();
      sprite->SetColor({1, 1, 1, 0});
      FadeAlpha(*sprite, 1, 1e6);
    }
    auto controller = MakeBenchController();
    for (int i = 0; i < 100; ++i) {
      GameObject* o = scene->CreateObject("Animated", root);
      o->AddComponent<Waiter>();
      o->AddComponent<Animator>()->SetController(controller);
    }
    scene->BeginPlay();
    for (Waiter* w : runners)
      for (int i = 0; i < 100; ++i) w->StartCoroutine(WaitForever(scene->random(), wakes));
    // Warm up: every container reaches its working size.
    for (int i = 0; i < 600; ++i) scene->Tick(1.0 / 60.0);
  }

  static AnimatorControllerPtr MakeBenchController();
};

AnimatorControllerPtr Load::MakeBenchController() {
  std::string problem;
  return ParseAnimatorController(R"({
    "clips": {"loop": {"length": 1.0, "loop": true,
      "tracks": [{"property": "position.y", "keys": [[0, 0], [0.5, 1], [1, 0]]}],
      "events": [{"time": 0.5, "op": "Beat"}]}},
    "states": [{"name": "loop", "clip": "loop"}]})",
                                 "loop", &problem);
}

void BM_Frame(benchmark::State& state) {
  Load load;
  for (auto _ : state) load.scene->Tick(1.0 / 60.0);
  state.counters["routine_wakes_per_frame"] =
      benchmark::Counter(static_cast<double>(load.wakes) / static_cast<double>(600 + state.iterations()));
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrameAllocations(benchmark::State& state) {
  Load load;
  std::size_t allocations = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    bench::StartCountingAllocations();
    load.scene->Tick(1.0 / 60.0);
    allocations += bench::StopCountingAllocations();
    ++frames;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
  if (allocations != 0) state.SkipWithError("a steady frame allocated on the heap");
}
BENCHMARK(BM_SteadyFrameAllocations)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

RISEEYE_REGISTER(Waiter) { type.Operation("Beat", &Waiter::Beat); }

BENCHMARK_MAIN();
