// The default scene as a whole: it loads (every object, reference and resource it names is
// there), runs without a warning, and its demo plays to the end.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/Support/DefaultScene.h"

using namespace eng;

namespace {
std::vector<std::string> Problems(const test::TraceCapture& trace) {
  std::vector<std::string> out;
  for (const auto& e : trace.Of("log"))
    if (e["level"] != "info") out.push_back(e["message"].get<std::string>());
  return out;
}
}  // namespace

class DefaultSceneWhole : public test::DefaultScene {};

TEST_F(DefaultSceneWhole, LoadsAndIdlesWithoutAWarning) {
  Run({"wait 3"});
  EXPECT_EQ(Problems(trace), std::vector<std::string>{});
  EXPECT_GT(scene().roots().size(), 5u);
}

TEST_F(DefaultSceneWhole, TheDemoPlaysToTheEnd) {
  std::ifstream script(RISEEYE_SOURCE_DIR "/Assets/Scenes/demo.txt");
  ASSERT_TRUE(script);
  ScriptRunner runner(session);
  std::string error;
  ASSERT_TRUE(runner.Run(script, "demo.txt", &error)) << error;
  EXPECT_GT(trace.Count("mark"), 0);
  for (const auto& e : trace.Of("log"))
    EXPECT_NE(e["level"], "error") << e["message"];
}
