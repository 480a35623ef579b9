#pragma once
// The smallest world a test needs: a current scene with a resource store, a log capture and
// a trace capture, driven frame by frame at a fixed 60 frames per second.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Trace.h"
#include "Engine/Resources/Resources.h"

namespace eng::test {

class TraceCapture : public TraceSink {
 public:
  TraceCapture();
  ~TraceCapture() override;
  void OnTrace(const nlohmann::json& event) override;
  // Events of that kind, in order; each has "t" and "frame" added.
  std::vector<nlohmann::json> Of(std::string_view ev) const;
  int Count(std::string_view ev) const { return static_cast<int>(Of(ev).size()); }
  std::vector<nlohmann::json> events;

 private:
  TraceSink* previous_;
};

class SceneFixture : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60.0;
  SceneFixture();
  ~SceneFixture() override;

  // Starts the lifecycle of what the test built; called by Frames() if not yet.
  void Play();
  void Frames(int n);
  // Frames until at least `seconds` more of game time have passed (the 1 µs rule applies).
  void Seconds(double seconds);
  double Now() const { return scene->clock().time(); }

  GameObject* Object(const std::string& name, GameObject* parent = nullptr, bool active = true) {
    return scene->CreateObject(name, parent, active);
  }
  template <class T>
  T* Add(GameObject* o) {
    return o->AddComponent<T>();
  }

  ResourceStore resources;
  LogCapture log;
  std::unique_ptr<TraceCapture> trace = std::make_unique<TraceCapture>();
  std::unique_ptr<Scene> scene = std::make_unique<Scene>(7);
};

}  // namespace eng::test
