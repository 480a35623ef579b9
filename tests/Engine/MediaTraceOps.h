#pragma once
// The "op" of every trace event of one kind, in order: how the audio and video tests read
// what a channel or a player did.
#include <string>
#include <string_view>
#include <vector>

#include "tests/Support/SceneFixture.h"

namespace eng::test {

inline std::vector<std::string> OpsOf(const TraceCapture& trace, std::string_view ev) {
  std::vector<std::string> ops;
  for (const auto& e : trace.Of(ev)) ops.push_back(e["op"].get<std::string>());
  return ops;
}

}  // namespace eng::test
