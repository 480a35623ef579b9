#include "tests/Support/DefaultScene.h"

#include <fstream>

namespace eng::test {

void DefaultScene::SetUp() {
  SessionOptions options;
  options.scene = RISEEYE_SOURCE_DIR "/Assets/Scenes/Main.scene.json";
  options.resources = RISEEYE_RESOURCE_DIR;
  options.dataDir = data.path();
  std::string error;
  ASSERT_TRUE(session.Start(options, &error)) << error;
}

void DefaultScene::Run(const std::vector<std::string>& lines) {
  ScriptRunner runner(session);
  std::string error;
  for (const std::string& line : lines)
    ASSERT_TRUE(runner.RunLine(line, &error)) << line << ": " << error;
}

void DefaultScene::RunDemoPart(const std::string& part) {
  std::ifstream script(std::string(RISEEYE_SOURCE_DIR "/Assets/Scenes/demo/") + part + ".txt");
  ASSERT_TRUE(script) << "no demo part " << part;
  ScriptRunner runner(session);
  std::string error;
  ASSERT_TRUE(runner.Run(script, part + ".txt", &error)) << error;
}

}  // namespace eng::test
