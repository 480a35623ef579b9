#pragma once
// The trace: one structured event per thing that happens (a sound starts, an object is
// shown, a log line is written...). The headless back end writes them as JSON lines; tests
// read them. Emitting costs nothing while no sink is attached.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

class GameObject;

class TraceSink {
 public:
  virtual ~TraceSink() = default;
  // `event` holds "ev" and the event's own keys; the sink adds "t" and "frame".
  virtual void OnTrace(const nlohmann::json& event) = 0;
};

// What the trace carries beyond the events things emit as they happen. All off by default,
// so a trace stays as it was unless a tool (the timeline) or an option asks for more.
struct TraceOptions {
  // "length" of the clip (and "loop" of a channel's own clip) on each "sound" event.
  bool soundLengths = false;
  // Object paths whose renderer's first material is sampled at the end of every frame: a
  // "material" event with the properties that changed.
  std::vector<std::string> materials;
  // "@Class.field" targets sampled at the end of every frame: a "watch" event when the
  // value changed.
  std::vector<std::string> watches;
};

namespace Trace {
bool Enabled();
const TraceOptions& Options();
void SetOptions(TraceOptions options);
// Not owned. One sink at a time; nullptr detaches.
void SetSink(TraceSink* sink);
TraceSink* Sink();
// Builds {"ev": ev, ...fields} and hands it to the sink.
void Emit(std::string_view ev, nlohmann::json fields);
// Object path from the scene root ("/Canvas/Device/Button"), or null for none.
nlohmann::json PathOf(const GameObject* object);
}  // namespace Trace

}  // namespace eng
