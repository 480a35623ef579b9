// The app in a window on SDL's offscreen driver (Mesa's software renderer, no display): a
// scripted run through the device, the ring and the card wall, with screenshots checked
// region by region against the pictures' own PNG files and the lens material's colours,
// and the window's trace of a script compared with the headless trace of the same script.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Backends/Gl/ImageFile.h"
#include "tests/App/RunApp.h"
#include "tests/Support/Screenshot.h"
#include "tests/Support/TempDir.h"

namespace {

using eng::RgbaImage;
using eng::test::Item;
using eng::test::LoadShot;
using eng::test::PictureMatch;
using eng::test::PointOf;
using eng::test::ReadText;
using eng::test::ResourceFile;
using eng::test::Shot;
using nlohmann::json;

using Result = eng::test::AppResult;

// Runs riseeye in the offscreen window (leak checks off: Mesa's drivers keep their allocations
// to the end of the process).
Result RunApp(const std::string& args) {
  return eng::test::RunApp(args, "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
}

// The script of the run: the device opens, a press transforms, the voice control speaks a
// line with its subtitle, the ring picks the Pelio rise form, a press transforms into it, the
// next press opens the card wall, and a card is picked.
std::string Script(const std::filesystem::path& shots) {
  const std::string d = shots.string() + "/";
  return "click /Canvas/OpenDevice\n"
         "wait 1\n"
         "snapshot " +
         d +
         "open.png\n"
         "press /World/Device/Img/Button\n"
         "release\n"
         "wait 1.2\n"
         "snapshot " +
         d +
         "transformed.png\n"
         "click /Canvas/Voice\n"
         "wait 0.3\n"
         "snapshot " +
         d +
         "subtitle.png\n"
         "wait 1.2\n"
         "click /Canvas/RingOpen\n"
         "wait 0.5\n"
         "snapshot " +
         d +
         "ring.png\n"
         "click /World/Device/Huan/Icon1\n"
         "wait 3\n"
         "press /World/Device/Img/Button\n"
         "release\n"
         "wait 3\n"
         "snapshot " +
         d +
         "figure.png\n"
         "press /World/Device/Img/Button\n"
         "release\n"
         "wait 1\n"
         "snapshot " +
         d +
         "wall.png\n"
         "click /World/Wall/Ani/Group1/brant\n"
         "wait 0.5\n"
         "snapshot " +
         d + "picked.png\n";
}

class WindowApp : public ::testing::Test {
 protected:
  std::string Common() const {
    return "--screen 720x1280 --resources " RISEEYE_RESOURCE_DIR " --data-dir '" +
           (dir.path() / "data").string() + "'";
  }
  eng::test::TempDir dir;
};

TEST_F(WindowApp, AScriptedRunShowsTheCardsTheLensTheFigureAndTheSubtitle) {
  const auto shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  const auto script = dir.Write("run.txt", Script(shots));
  const Result r = RunApp("--script '" + script.string() + "' " + Common());
  ASSERT_EQ(r.status, 0) << r.out;
  if (r.out.find("running headless instead") != std::string::npos) {
    GTEST_SKIP() << "no GL ES 2 context here: " << r.out;
  }

  // The lens of the open device (its eye not yet shown): its material's two colours, each
  // shown up to 1, a quarter and three quarters of the way up the quad's centre line.
  const Shot open = LoadShot(shots / "open.png");
  const json* lens = Item(open, "/World/Device/Img/Lens", "mesh");
  ASSERT_NE(lens, nullptr);
  const json& colors = (*lens)["material"]["colors"];
  for (double up : {0.25, 0.75}) {
    const auto p = PointOf(*lens, 0.5, 1 - up);
    const RgbaImage::Pixel got = open.picture.At(static_cast<int>(p[0]), static_cast<int>(p[1]));
    const json& a = colors["_GradientColorA"];
    const json& b = colors["_GradientColorB"];
    for (int k = 0; k < 3; ++k) {
      const double want =
          255 * std::clamp(a[k].get<double>() * (1 - up) + b[k].get<double>() * up, 0.0, 1.0);
      const int channel = k == 0 ? got.r : k == 1 ? got.g : got.b;
      EXPECT_NEAR(channel, want, 12) << "lens at " << up << " channel " << k;
    }
  }

  // The picked card, the transformed figure and a card of the wall, each where its item is:
  // most of their opaque texels show on the screen as in their PNG files.
  const struct {
    const char* shot;
    const char* object;
  } pictures[] = {
      {"wall.png", "/World/Wall/Ani/Group1/brant"},
      {"picked.png", "/World/Wall/Ani/Group1/brant"},
      {"wall.png", "/World/Wall/Ani/Group5/veskin"},
      {"figure.png", "/World/Device/CharPos/KaeloPelioRise(Clone)"},
  };
  for (const auto& c : pictures) {
    const Shot shot = LoadShot(shots / c.shot);
    const json* item = Item(shot, c.object, "sprite");
    ASSERT_NE(item, nullptr) << c.object << " in " << c.shot;
    int samples = 0;
    const double match = PictureMatch(shot, *item, ResourceFile(*item), &samples);
    EXPECT_GT(samples, 40) << c.object;
    EXPECT_GT(match, 0.9) << c.object << " in " << c.shot;
  }

  // The subtitle's words: white glyph pixels in its box, none there before the line.
  const Shot subtitle = LoadShot(shots / "subtitle.png");
  const json* line = Item(subtitle, "/Canvas/Subtitle", "text");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ((*line)["text"], "Kaelo, ready!");
  const Shot before = LoadShot(shots / "transformed.png");
  auto whiteIn = [&](const Shot& shot) {
    const json& rect = (*line)["rect"];
    int white = 0;
    for (int y = rect["y"].get<int>(); y < rect["y"].get<int>() + rect["height"].get<int>(); ++y) {
      for (int x = rect["x"].get<int>(); x < rect["x"].get<int>() + rect["width"].get<int>(); ++x) {
        const RgbaImage::Pixel p = shot.picture.At(x, y);
        if (p.r > 240 && p.g > 240 && p.b > 240) ++white;
      }
    }
    return white;
  };
  EXPECT_GT(whiteIn(subtitle), 200);
  EXPECT_LT(whiteIn(before), 20);
}

// Event for event, videos and restarts included: a script's frames in the window wait for the
// video decoder where the headless frames say a clip is prepared.
TEST_F(WindowApp, TheWindowsTraceOfAScriptIsTheHeadlessTrace) {
  const auto shots = dir.path() / "shots";
  std::filesystem::create_directories(shots);
  const struct {
    const char* what;
    std::filesystem::path script;
  } cases[] = {
      {"the device, the voice, the ring, the figure and the wall",
       dir.Write("run.txt", Script(shots))},
      {"the demo's media part: voice lines, a video skipped, the music panel",
       std::filesystem::path(RISEEYE_SOURCE_DIR) / "Assets/Scenes/demo/Media.txt"},
      {"a video, a restart, the video again",
       dir.Write("restart.txt",
                 "call /Managers/VideoManager VideoManager.PlayVideo2 Kaelo\n"
                 "wait 0.5\n"
                 "click /VideoCanvas/Screen/Skip\n"
                 "restart\n"
                 "call /Managers/VideoManager VideoManager.PlayVideo2 Kaelo\n"
                 "wait 1\n"
                 "click /VideoCanvas/Screen/Skip\n"
                 "wait 0.5\n")},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::to_string(++n);
    const auto windowTrace = dir.path() / (name + "-window.jsonl");
    const auto headlessTrace = dir.path() / (name + "-headless.jsonl");
    const std::string data = " --resources " RISEEYE_RESOURCE_DIR " --data-dir '" +
                             (dir.path() / (name + "-data")).string();
    const std::string run = "--script '" + c.script.string() + "' --screen 720x1280" + data;
    const Result window = RunApp(run + "-window' --trace '" + windowTrace.string() + "'");
    ASSERT_EQ(window.status, 0) << window.out;
    if (window.out.find("running headless instead") != std::string::npos) {
      GTEST_SKIP() << "no GL ES 2 context here: " << window.out;
    }
    const Result headless =
        RunApp("--headless " + run + "-headless' --trace '" + headlessTrace.string() + "'");
    ASSERT_EQ(headless.status, 0) << headless.out;
    const std::string a = ReadText(windowTrace), b = ReadText(headlessTrace);
    EXPECT_GT(std::count(a.begin(), a.end(), '\n'), 40);
    EXPECT_TRUE(a == b) << "the window's trace differs from the headless one";
  }
}

// ALSA with a card that is not there prints its own lines as it fails, as on a machine with
// no sound card: the app says it once, in its words, with the driver's reason.
TEST_F(WindowApp, WithNoSoundCardTheAppSaysSoOnceAndTheDriverNothing) {
  const Result r = eng::test::RunApp(
      "--frames 3 " + Common(),
      "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0 SDL_AUDIODRIVER=alsa AUDIODEV=hw:99");
  ASSERT_EQ(r.status, 0) << r.out;
  if (r.out.find("running headless instead") != std::string::npos) {
    GTEST_SKIP() << "no GL ES 2 context here: " << r.out;
  }
  std::istringstream lines(r.out);
  std::vector<std::string> said;
  for (std::string line; std::getline(lines, line);) said.push_back(line);
  ASSERT_EQ(said.size(), 1u) << r.out;
  EXPECT_EQ(said[0].rfind("[warning] No sound: the mixer did not open: ", 0), 0u) << said[0];
  EXPECT_NE(said[0].find("(ALSA lib "), std::string::npos) << "the driver's reason, quoted";
  EXPECT_NE(said[0].find("; the app runs silent"), std::string::npos);
}

TEST_F(WindowApp, AScreenshotAfterNFramesIsAPngWithItsDrawListBeside) {
  const auto png = dir.path() / "first.png";
  const Result r = RunApp("--frames 3 --screenshot '" + png.string() + "' " + Common());
  ASSERT_EQ(r.status, 0) << r.out;
  if (r.out.find("running headless instead") != std::string::npos) {
    GTEST_SKIP() << "no GL ES 2 context here: " << r.out;
  }
  RgbaImage picture;
  std::string error;
  ASSERT_TRUE(eng::ReadPng(png.string(), picture, &error)) << error;
  EXPECT_EQ(picture.width, 720);
  EXPECT_EQ(picture.height, 1280);
  std::filesystem::path list = png;
  list.replace_extension(".json");
  const json doc = json::parse(ReadText(list), nullptr, false);
  ASSERT_FALSE(doc.is_discarded());
  EXPECT_EQ(doc["frame"], 3);
}

}  // namespace

// The window draws as fast as it can here (no vsync offscreen): a script still plays in real
// time, one fixed step a frame. A bound, not a benchmark: 5 s of script take 5 s or more.
TEST_F(WindowApp, AScriptPlaysInRealTimeInAWindowWithoutVsync) {
  const auto script = dir.Write("five.txt", "wait 5\n");
  const auto trace = dir.path() / "five.jsonl";
  const auto start = std::chrono::steady_clock::now();
  // A small window, so that its frames take far less than a step to draw.
  const Result r = RunApp("--script '" + script.string() + "' --trace '" + trace.string() +
                          "' --screen 180x320 --resources " RISEEYE_RESOURCE_DIR " --data-dir '" +
                          (dir.path() / "data").string() + "'");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_GE(took.count(), 5.0) << "300 frames at 60 a second";
  std::ifstream in(trace);
  std::string line, last;
  while (std::getline(in, line)) last = line;
  EXPECT_EQ(json::parse(last, nullptr, false).value("frame", 0), 300) << last;
}

// A recording ended by SIGTERM or SIGINT is written as closing the window would write it: its
// first line and the frames it recorded. The signal comes once the recording's first line is
// on the disk, which it is when the first frame begins (a loaded machine may take seconds to
// open the window and load the scene before that).
TEST_F(WindowApp, ARecordingEndedByASignalIsWritten) {
  for (const std::string signal : {"TERM", "INT"}) {
    SCOPED_TRACE(signal);
    const auto recording = dir.path() / (signal + ".txt");
    const std::string underWay = "[ -n \"$(cat '" + dir.path().string() + "'/" + signal +
                                 ".txt.tmp* 2>/dev/null)\" ]";
    const Result r = RunApp("--record '" + recording.string() + "' " + Common() +
                            " >/dev/null 2>&1 & pid=$!; n=0; while ! " + underWay +
                            " && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done; sleep 1; kill -" +
                            signal + " $pid; wait $pid; echo status=$?");
    EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out;
    const std::string written = ReadText(recording);
    EXPECT_EQ(written.rfind("# recorded on a 720x1280 screen at 60 fps", 0), 0u) << written;
    EXPECT_NE(written.find("\nframes "), std::string::npos) << written;
  }
}
