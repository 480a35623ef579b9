#pragma once
// Counts trace events of one kind and operation about one file or key.
#include <string>

#include "tests/Support/SceneFixture.h"

namespace settings_test {

// `field` is "path" for `file` events and "key" for `prefs` events.
inline int CountTrace(const eng::test::TraceCapture& trace, const std::string& ev,
                      const std::string& op, const std::string& field, const std::string& value) {
  int count = 0;
  for (const auto& e : trace.Of(ev))
    if (e["op"] == op && e[field] == value) ++count;
  return count;
}

}  // namespace settings_test
