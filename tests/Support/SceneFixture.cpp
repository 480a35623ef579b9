#include "tests/Support/SceneFixture.h"

#include "Engine/Session/EngineTypes.h"

namespace eng::test {

TraceCapture::TraceCapture() : previous_(Trace::Sink()) { Trace::SetSink(this); }
TraceCapture::~TraceCapture() { Trace::SetSink(previous_); }

void TraceCapture::OnTrace(const nlohmann::json& event) {
  nlohmann::json e = event;
  Scene* s = Scene::Current();
  e["t"] = s ? s->clock().time() : 0.0;
  e["frame"] = s ? s->clock().frame() : 0;
  events.push_back(std::move(e));
}

std::vector<nlohmann::json> TraceCapture::Of(std::string_view ev) const {
  std::vector<nlohmann::json> out;
  for (const auto& e : events)
    if (e["ev"] == ev) out.push_back(e);
  return out;
}

SceneFixture::SceneFixture() {
  RegisterEngineTypes();
  SetResources(&resources);
}

SceneFixture::~SceneFixture() {
  scene.reset();
  SetResources(nullptr);
}

void SceneFixture::Play() {
  if (!scene->playing()) scene->BeginPlay();
}

void SceneFixture::Frames(int n) {
  Play();
  for (int i = 0; i < n; ++i) scene->Tick(kFrame);
}

void SceneFixture::Seconds(double seconds) {
  Play();
  const double start = Now();
  while (!TimeHasPassed(Now(), start, seconds)) scene->Tick(kFrame);
}

}  // namespace eng::test
