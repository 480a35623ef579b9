// A running gradient animation on the lens: an endless run through the live rainbow list
// with the glow fading in, which writes its two colours and its glow on every frame. Reports
// the time of a frame and the heap allocations of a frame once the run is under way.
#include <benchmark/benchmark.h>

#include <memory>

#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Engine/Core/Scene.h"
#include "Engine/Session/EngineTypes.h"
#include "bench/CountingAllocator.h"

using namespace eng;

namespace {

struct Lens {
  std::unique_ptr<Scene> scene = std::make_unique<Scene>(1);
  LightEyeAnimator* animator = nullptr;
  MaterialPtr material;

  Lens() {
    RegisterEngineTypes();
    GameObject* lens = scene->CreateObject("Lens");
    auto* light = lens->AddComponent<MeshRenderer>();
    auto asset = std::make_shared<Material>("Lens");
    asset->SetColor("_GradientColorA", {});
    asset->SetColor("_GradientColorB", {});
    asset->SetFloat("_GlowIntensity", 0);
    light->SetSharedMaterials({asset});
    scene->CreateObject("Eye", lens)->AddComponent<SpriteRenderer>();
    animator = lens->AddComponent<LightEyeAnimator>();
    animator->red = {1, 0, 0, 1};
    animator->blue = {0, 0, 1, 1};
    animator->qing = {0, 1, 1, 1};
    scene->BeginPlay();
    scene->Tick(1.0 / 60.0);
    animator->glowFadeDuration = 1e6f;  // the glow changes on every frame of the benchmark
    animator->Play(animator->LiveList(animator->rainbowColors), 0, 5, true, false, 0, 0.25f,
                   animator->yellow, true, true);
    material = animator->LightMaterial();
    // Warm up: every container of the frame loop reaches its working size.
    for (int i = 0; i < 600; ++i) scene->Tick(1.0 / 60.0);
  }

  float Glow() const { return material->GetFloat("_GlowIntensity"); }
};

void BM_LensFrame(benchmark::State& state) {
  Lens lens;
  for (auto _ : state) lens.scene->Tick(1.0 / 60.0);
}
BENCHMARK(BM_LensFrame)->Unit(benchmark::kMicrosecond);

void BM_LensFrameAllocations(benchmark::State& state) {
  Lens lens;
  std::size_t allocations = 0;
  int64_t frames = 0, framesWritten = 0;
  for (auto _ : state) {
    const float glow = lens.Glow();
    bench::StartCountingAllocations();
    lens.scene->Tick(1.0 / 60.0);
    allocations += bench::StopCountingAllocations();
    ++frames;
    if (lens.Glow() != glow) ++framesWritten;
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(static_cast<double>(allocations) / static_cast<double>(frames));
  // 1 when the animation really ran on every measured frame.
  state.counters["frames_written_share"] =
      benchmark::Counter(static_cast<double>(framesWritten) / static_cast<double>(frames));
}
BENCHMARK(BM_LensFrameAllocations)->Unit(benchmark::kMicrosecond)->Iterations(3000);

}  // namespace

BENCHMARK_MAIN();
