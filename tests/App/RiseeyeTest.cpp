// The app binary end to end: a script against a scene with the trace on standard output,
// and bad input stopping the app with one message and exit status 2.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/Support/TempDir.h"

namespace {

struct Result {
  int status = -1;
  std::string out;  // standard output, then standard error
};

// Runs riseeye with `args` (already quoted for the shell of this test only).
Result RunApp(const std::string& args) {
  const std::string command = std::string(RISEEYE_BINARY_DIR "/App/riseeye ") + args + " 2>&1";
  Result r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

class Riseeye : public ::testing::Test {
 protected:
  std::string Common() const {
    return "--resources " RISEEYE_RESOURCE_DIR " --data-dir '" + dir.path().string() + "/data'";
  }
  eng::test::TempDir dir;
};

}  // namespace

TEST_F(Riseeye, RunsAScriptAndWritesOneJsonEventPerLine) {
  const auto script = dir.Write("s.txt", "echo start\nwait 0.5\nget /Camera Transform.localPosition\n");
  const Result r = RunApp("--headless --script '" + script.string() + "' --trace - " + Common());
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream lines(r.out);
  std::string line;
  int events = 0, probes = 0;
  while (std::getline(lines, line)) {
    const auto e = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(e.is_discarded()) << line;
    ASSERT_TRUE(e.contains("t") && e.contains("frame") && e.contains("ev")) << line;
    ++events;
    if (e["ev"] == "probe") {
      ++probes;
      EXPECT_EQ(e["frame"], 30);
    }
  }
  EXPECT_EQ(probes, 1);
  EXPECT_GT(events, 2);
}

TEST_F(Riseeye, BadInputStopsWithOneMessageAndStatusTwo) {
  const auto badScene = dir.Write("Assets/Scenes/Bad.scene.json",
                                  R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
  const auto goodScript = dir.Write("ok.txt", "frames 1\n");
  const auto badScript = dir.Write("bad.txt", "frames 1\nfly away\n");
  const auto longLine = dir.Write("long.txt", "frames 1\necho " + std::string(70000, 'x') + "\n");
  const std::string fifo = (dir.path() / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--scene '" + badScene.string() + "' --script '" + goodScript.string() + "'",
       "Bad.scene.json: /A: component Nope: unknown component type"},
      {"--script '" + badScript.string() + "'", "bad.txt:2: unknown command fly"},
      {"--fps 0", "--fps takes a whole number from 1"},
      {"--bogus", "unknown option --bogus"},
      {"--screen 0x1920", "--screen takes WIDTHxHEIGHT"},
      {"--screen 1080", "--screen takes WIDTHxHEIGHT"},
      // Only regular files are scripts: an endless device or a pipe would never end.
      {"--script /dev/zero", "cannot read the script /dev/zero: not a regular file"},
      {"--script '" + fifo + "'", "not a regular file"},
      {"--script '" + longLine.string() + "'", "long.txt:2: the line is longer than 65536 bytes"},
      {"--script '" + (dir.path() / "none.txt").string() + "'", "none.txt: no such file"},
  };
  for (const Case& c : cases) {
    const Result r = RunApp(c.args + " " + Common());
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST_F(Riseeye, HelpNamesEveryOption) {
  const Result r = RunApp("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"--scene", "--resources", "--data-dir", "--seed", "--fps",
                             "--prepare-frames", "--headless", "--script", "--trace",
                             "--trace-format", "--trace-loads", "--screen"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST_F(Riseeye, ResourceLoadsAreTracedOnlyWhenAsked) {
  const auto script = dir.Write("s.txt", "frames 2\n");
  const std::string args = "--headless --script '" + script.string() + "' --trace - " + Common();
  const Result plain = RunApp(args);
  const Result loads = RunApp(args + " --trace-loads");
  ASSERT_EQ(plain.status, 0) << plain.out;
  ASSERT_EQ(loads.status, 0) << loads.out;
  EXPECT_EQ(plain.out.find("\"ev\":\"load\""), std::string::npos);
  // The scene's background picture is loaded by path while the scene loads.
  bool background = false;
  std::istringstream lines(loads.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_discarded() || e["ev"] != "load") continue;
    ASSERT_TRUE(e.contains("path") && e.contains("kind") && e.contains("found")) << line;
    if (e["path"] == "Image/background/bg1")
      background = e["kind"] == "sprite" && e["found"] == true;
  }
  EXPECT_TRUE(background) << loads.out.substr(0, 2000);
}

TEST_F(Riseeye, AFingerWhereTheSnapshotShowsTheOpenerOpensTheDevice) {
  const std::string shot = (dir.path() / "start.json").string();
  const auto look = dir.Write("look.txt", "frames 1\nsnapshot \"" + shot + "\"\n");
  const std::string common = "--headless --screen 720x1280 --trace - " + Common();
  Result r = RunApp(common + " --script '" + look.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(shot);
  const auto snapshot = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(snapshot.is_discarded()) << "no snapshot at " << shot;
  EXPECT_EQ(snapshot["screen"]["width"], 720);
  EXPECT_EQ(snapshot["screen"]["height"], 1280);
  const nlohmann::json* opener = nullptr;
  for (const auto& item : snapshot["items"])
    if (item["object"] == "/Canvas/OpenDevice" && item["kind"] == "image") opener = &item;
  ASSERT_NE(opener, nullptr) << "the open control is drawn";
  const auto& rect = (*opener)["rect"];
  const double x = rect["x"].get<double>() + rect["width"].get<double>() / 2;
  const double y = rect["y"].get<double>() + rect["height"].get<double>() / 2;

  // The same start again, touched where the picture shows the control.
  const auto touch = dir.Write("touch.txt", "frames 1\ntouch " + std::to_string(x) + " " +
                                                std::to_string(y) +
                                                "\nlift\nget /Canvas/OpenDevice/Hint "
                                                "GameObject.activeSelf\n");
  r = RunApp(common + " --script '" + touch.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto probe = r.out.rfind("\"ev\":\"probe\"");
  ASSERT_NE(probe, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"value\":false", probe), std::string::npos)
      << "opening the device hides the opener's glow: " << r.out.substr(probe);
  EXPECT_NE(r.out.find("\"clip\":\"Audio/start\""), std::string::npos) << "and sounds";
}
