/*
 * Keeps one sink pointer and one set of options for the whole program, and passes events to the
 * sink within the Emit call.
 */
#include "Engine/Core/Trace.h"

#include "Engine/Core/GameObject.h"

namespace eng {
namespace {
TraceSink* g_sink = nullptr;
TraceOptions g_options;
}

namespace Trace {
bool Enabled() { return g_sink != nullptr; }
void SetSink(TraceSink* sink) { g_sink = sink; }
const TraceOptions& Options() { return g_options; }
void SetOptions(TraceOptions options) { g_options = std::move(options); }
TraceSink* Sink() { return g_sink; }
void Emit(std::string_view ev, nlohmann::json fields) {
  // The fields are already built here, so callers with costly ones test Enabled() first.
  if (!g_sink) return;
  nlohmann::json event = nlohmann::json::object();
  event["ev"] = std::string(ev);
  // A field named "ev" would replace the event name set above.
  for (auto& [key, value] : fields.items()) event[key] = std::move(value);
  g_sink->OnTrace(event);
}
nlohmann::json PathOf(const GameObject* object) {
  if (!object) return nullptr;
  return object->Path();
}
}  // namespace Trace

}  // namespace eng
