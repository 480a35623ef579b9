// The timeline of an hour of soak: a trace synthesised as the app writes it, with the lens
// colours and glow changing on every frame (a running light sequence), a sound every 2 s
// with a repeat close behind it, a form change, a spawn and a destroy every 2.5 s, seven
// triggers a second and a mark every 10 s. Reports the time to read the trace and draw it,
// and the sizes of the trace and of the picture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "Engine/Core/JsonText.h"
#include "Timeline/TimelineBuilder.h"
#include "Timeline/TimelineSvg.h"

namespace {

constexpr int kFps = 60;
constexpr int kFrames = 3600 * kFps;

std::string HourTrace() {
  using nlohmann::json;
  std::string out;
  auto emit = [&](json e, int frame) {
    e["frame"] = frame;
    e["t"] = frame / static_cast<double>(kFps);
    out += eng::JsonText(e) + '\n';
  };
  const char* forms[] = {"Kaelo", "Kaelored", "Kaeloblue", "KaeloPelioRise"};
  for (int f = 0; f < kFrames; ++f) {
    const double phase = f * 0.05;
    const double a[3] = {1 + std::sin(phase), 1 + std::sin(phase + 2), 1 + std::sin(phase + 4)};
    emit({{"ev", "material"},
          {"object", "/World/Device/Img/Lens"},
          {"values",
           {{"_GradientColorA", {a[0], a[1], a[2], 1.0}},
            {"_GradientColorB", {a[2], a[0], a[1], 1.0}},
            {"_GlowIntensity", 4 + 4 * std::sin(phase / 3)}}}},
         f);
    if (f % 120 == 0 || f % 120 == 13)  // a sound and its repeat close behind
      emit({{"ev", "sound"},
            {"clip", "Audio/Trans/Kaelo"},
            {"mode", "oneshot"},
            {"source", "/Managers/SoundManager"},
            {"volume", 0.7},
            {"length", 0.2}},
           f);
    if (f % 150 == 0) {
      emit({{"ev", "watch"},
            {"target", "@VessaRiseEye.Trans"},
            {"object", "/World/Device"},
            {"value", forms[(f / 150) % 4]}},
           f);
      emit({{"ev", "spawn"},
            {"object", "/World/Device/CharPos/Kaelo(Clone)"},
            {"template", "prefab:Kaelo"}},
           f);
      emit({{"ev", "destroy"}, {"object", "/World/Device/CharPos/KaeloRed(Clone)"}}, f);
    }
    if (f % 9 == 0)
      emit({{"ev", "trigger"}, {"object", "/World/Device/Img"}, {"name", "press"}}, f);
    if (f % 600 == 0)
      emit({{"ev", "mark"}, {"text", "press: Kaelo, round " + std::to_string(f / 600)}}, f);
  }
  return out;
}

void BM_DrawHourTrace(benchmark::State& state) {
  static const std::string trace = HourTrace();
  size_t svgBytes = 0;
  for (auto _ : state) {
    std::istringstream in(trace);
    timeline::Timeline t;
    std::string error;
    if (!timeline::ReadTrace(in, "hour.jsonl", t, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::ostringstream svg;
    timeline::WriteSvg(t, {}, svg);
    svgBytes = svg.str().size();
  }
  state.counters["trace_MB"] = static_cast<double>(trace.size()) / 1e6;
  state.counters["svg_MB"] = static_cast<double>(svgBytes) / 1e6;
}
BENCHMARK(BM_DrawHourTrace)->Unit(benchmark::kSecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
