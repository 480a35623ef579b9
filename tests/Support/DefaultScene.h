#pragma once
// The default scene run headless with the generated resources, against a data folder of the
// test's own, with its trace captured: what the scene tests drive with script lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

namespace eng::test {

class DefaultScene : public ::testing::Test {
 protected:
  void SetUp() override;
  // Runs script lines; a line that cannot run fails the test.
  void Run(const std::vector<std::string>& lines);
  // Runs Assets/Scenes/demo/<part>.txt.
  void RunDemoPart(const std::string& part);
  Scene& scene() { return *session.scene(); }

  TempDir data;
  TraceCapture trace;
  HeadlessSession session;
};

}  // namespace eng::test
