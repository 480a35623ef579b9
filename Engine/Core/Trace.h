#pragma once
// The trace: one structured event per thing that happens (a sound starts, an object is
// shown, a log line is written...). The headless back end writes them as JSON lines; tests
// read them. Emitting costs nothing while no sink is attached.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace eng {

class GameObject;

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // `event` holds "ev" and the event's own keys; the sink adds "t" and "frame".
  virtual void OnTrace(const nlohmann::json& event) = 0;
};

namespace Trace {
bool Enabled();
// Not owned. One sink at a time; nullptr detaches.
void SetSink(TraceSink* sink);
TraceSink* Sink();
// Builds {"ev": ev, ...fields} and hands it to the sink.
void Emit(std::string_view ev, nlohmann::json fields);
// Object path from the scene root ("/Canvas/Device/Button"), or null for none.
nlohmann::json PathOf(const GameObject* object);
}  // namespace Trace

}  // namespace eng
