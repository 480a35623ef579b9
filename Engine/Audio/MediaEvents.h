#pragma once
// How audio channels and video players report what they do: trace events and warnings that
// name the object they sit on.
#include <nlohmann/json.hpp>
#include <string_view>

namespace eng {

class Component;

// Media events reach the trace only while the scene plays: the scene loader sets clips,
// volumes and loops through the same setters, and that setup is not something that happened.
bool MediaTraced(const Component& source);
// {"ev": ev, "object": the source's path, ...fields}; check MediaTraced first, so that
// nothing is built while no one listens.
void TraceMedia(const Component& source, std::string_view ev, nlohmann::json fields);
// Volumes as the trace shows them: rounded to 6 decimals, so that 0.5 × 0.4 reads 0.2.
double TraceVolume(float volume);
// "<what> (<object path>)" as a warning with the source's object as context.
void MediaWarning(const Component& source, std::string_view what);

}  // namespace eng
