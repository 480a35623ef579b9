#include "Engine/Audio/MediaEvents.h"

#include <cmath>
#include <string>

#include "Engine/Core/Component.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Trace.h"

namespace eng {

bool MediaTraced(const Component& source) {
  const Scene* scene = source.scene();
  return Trace::Enabled() && scene && scene->playing() && !scene->tornDown();
}

void TraceMedia(const Component& source, std::string_view ev, nlohmann::json fields) {
  // Channels are named "source" in the trace; the video player's object is extra context.
  fields[ev == "video" ? "object" : "source"] = Trace::PathOf(source.gameObject());
  Trace::Emit(ev, std::move(fields));
}

double TraceVolume(float volume) { return std::round(static_cast<double>(volume) * 1e6) / 1e6; }

void MediaWarning(const Component& source, std::string_view what) {
  const GameObject* object = source.gameObject();
  Log::Warning(std::string(what) + " (" + (object ? object->Path() : std::string("no object")) +
                   ")",
               object);
}

}  // namespace eng
