// The window's record control on SDL's offscreen driver, tapped with SDL events as a person
// would: the clip restarts the scene and keeps the session from there with the data folder it
// started from, so that the session played headless against that folder gives the window's
// trace from the restart on (the record controls' own events aside: a replay records nothing,
// and they are off the record).
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Input/EventSystem.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Session/TraceWriter.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/UI/RectTransform.h"
#include "tests/Engine/Backends/Sdl/OffscreenSession.h"
#include "tests/Support/DecodedVideo.h"
#include "tests/Support/TempDir.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
constexpr int kClipWidth = 360, kClipHeight = 640;

// What the scene did, as the trace tells it: the lines from `from` (a line that holds it) up to
// `to` (one that holds it), those of the record controls, of the clip's requests, of the data
// folder's files and of the store's saves aside (how a run starts and ends differs there).
std::vector<std::string> SceneLines(const std::string& text, const std::string& from = "",
                                    const std::string& to = "") {
  std::vector<std::string> out;
  std::istringstream in(text);
  bool on = from.empty();
  for (std::string line; std::getline(in, line);) {
    const auto holds = [&line](const std::string& part) {
      return line.find(part) != std::string::npos;
    };
    if (!on) {
      on = holds(from);
      continue;
    }
    if (!to.empty() && holds(to)) break;
    if (holds("/RecordCanvas") || holds("\"ev\":\"clip\"") || holds("\"ev\":\"file\"") ||
        holds("\"op\":\"save\""))
      continue;
    out.push_back(line);
  }
  return out;
}

class SessionClipsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!test::OpenOffscreen(platform, kClipWidth, kClipHeight, &error))
      GTEST_SKIP() << "no GL ES 2 context here: " << error;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) session.Step(1.0 / 60);
  }
  // A click in the middle of the object's rectangle, its press and release a frame apart.
  void Click(const std::string& path) {
    GameObject* target = session.scene()->FindPath(path);
    ScreenRect box;
    ASSERT_TRUE(target && ScreenRectOf(*target, platform.screen(), &box)) << path;
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<int>(box.x + box.width / 2);
      e.button.y = static_cast<int>(box.y + box.height / 2);
      SDL_PushEvent(&e);
      Frames(1);
    }
  }

  // A clip of the device opening: recorded, stopped, and the session shut down once its
  // video is no longer being made (the window's frames going on meanwhile). How many frames
  // the window ran while the video was made comes back.
  int RecordAClip(const fs::path& data) {
    std::string error;
    EXPECT_TRUE(session.Start(test::DefaultSceneOptions(data), platform, &error)) << error;
    Frames(3);
    ScriptRunner runner(session);
    EXPECT_TRUE(runner.RunLine("toggle /Canvas/SettingsButton on", &error)) << error;
    Frames(5);
    Click("/RecordCanvas/Record");
    Frames(10);
    Click("/Canvas/OpenDevice");
    Frames(30);
    Click("/RecordCanvas/Record");
    Frames(1);  // the frame that carries the stop out
    int frames = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (platform.clips().rendering() > 0 && std::chrono::steady_clock::now() < until) {
      Frames(1);
      ++frames;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    session.Shutdown();
    return frames;
  }

  test::TempDir dir;
  SdlPlatform platform;
  AppSession session;
};

TEST_F(SessionClipsTest, AClipIsKeptAsASessionThatReplaysFromTheRestartToTheWindowsTrace) {
  std::ostringstream windowTrace;
  const fs::path data = dir.path() / "window";
  {
    TraceWriter writer(windowTrace, TraceFormat::Jsonl);
    std::string error;
    ASSERT_TRUE(session.Start(test::DefaultSceneOptions(data), platform, &error)) << error;
    Frames(3);
    // A setting changed before the clip, which its replay must start with.
    ScriptRunner runner(session);
    ASSERT_TRUE(runner.RunLine("toggle /Canvas/SettingsButton on", &error)) << error;
    ASSERT_TRUE(runner.RunLine("slide /Canvas/Settings/Panel/VolumeSlider 0.25", &error)) << error;
    Frames(5);
    Click("/RecordCanvas/Record");
    EXPECT_EQ(platform.clipState(), ClipState::Recording);
    Frames(10);
    Click("/Canvas/OpenDevice");
    Frames(80);
    Click("/RecordCanvas/Record");
    Frames(5);
    EXPECT_EQ(platform.clipState(), ClipState::Idle);
    session.Shutdown();
  }

  const fs::path kept = platform.clips().lastSession();
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept.parent_path(), data / "clips");
  std::ifstream file(kept);
  std::string first;
  std::getline(file, first);
  EXPECT_EQ(first, "# recorded on a 360x640 screen at 60 fps: play it with --script FILE "
                   "--screen 360x640 --fps 60");
  const fs::path started = fs::path(kept).replace_extension();
  ASSERT_TRUE(fs::is_directory(started));

  std::ostringstream replayTrace;
  {
    const fs::path copy = dir.path() / "replay";
    fs::copy(started, copy, fs::copy_options::recursive);
    TraceWriter writer(replayTrace, TraceFormat::Jsonl);
    HeadlessSession headless;
    ScreenInfo screen;
    screen.width = kClipWidth;
    screen.height = kClipHeight;
    headless.headlessPlatform().SetScreen(screen);
    std::string error;
    ASSERT_TRUE(headless.Start(test::DefaultSceneOptions(copy), &error)) << error;
    ScriptRunner runner(headless);
    std::ifstream script(kept);
    ASSERT_TRUE(runner.Run(script, kept.string(), &error)) << error;
  }

  // The window's trace from the restart to the stop is the replay's, line for line.
  const std::vector<std::string> window =
      SceneLines(windowTrace.str(), "\"action\":\"start\"", "\"action\":\"stop\"");
  const std::vector<std::string> replay = SceneLines(replayTrace.str());
  EXPECT_NE(replayTrace.str().find("\"volume\":0.25"), std::string::npos) << "the setting kept";
  EXPECT_NE(replayTrace.str().find("\"clip\":\"Audio/start\""), std::string::npos)
      << "the opening's sound";
  ASSERT_GT(replay.size(), 5u);
  for (size_t i = 0; i < std::min(window.size(), replay.size()); ++i)
    ASSERT_EQ(window[i], replay[i]) << "line " << i + 1;
  EXPECT_EQ(window.size(), replay.size());
}

// The stopped clip's video is made by the app's own `riseeye render` in a process of its own:
// the window's frames go on while it is made, one line says where it will be and one that it
// is written, and it shows the session at the window's screen and rate.
TEST_F(SessionClipsTest, AStoppedClipsVideoIsMadeWhileTheWindowGoesOn) {
  platform.clips().SetRenderProgram(RISEEYE_BINARY_DIR "/App/riseeye");
  LogCapture log;
  const int framesMeanwhile = RecordAClip(dir.path() / "data");
  const fs::path kept = platform.clips().lastSession();
  ASSERT_FALSE(kept.empty());
  const fs::path video = fs::path(kept).replace_extension(".mp4");
  EXPECT_EQ(log.Count("the clip's video is being made, the window going on meanwhile: " +
                      DisplayPath(video) + " once it is written"),
            1);
  EXPECT_EQ(log.Count("the clip's video is written: " + DisplayPath(video)), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
  EXPECT_GT(framesMeanwhile, 1) << "the window waited for the video";
  const test::DecodedVideo decoded = test::DecodeVideo(video.string());
  ASSERT_TRUE(decoded.opened);
  EXPECT_EQ(decoded.width, kClipWidth);
  EXPECT_EQ(decoded.height, kClipHeight);
  EXPECT_DOUBLE_EQ(decoded.fps, 60);
  // Nothing else is left beside the session, its folder and its video.
  int names = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(kept.parent_path())) ++names;
  EXPECT_EQ(names, 3);
}

// A video that cannot be written (here a folder holds its name) is said once, with the
// render's own reason, and leaves nothing of itself; the session stays.
TEST_F(SessionClipsTest, AClipsVideoThatCannotBeWrittenIsSaidOnceAndLeavesNothing) {
  platform.clips().SetRenderProgram(RISEEYE_BINARY_DIR "/App/riseeye");
  const fs::path data = dir.path() / "data";
  // Every name the clip may take in the next few seconds.
  const std::time_t now = std::time(nullptr);
  for (int s = 0; s < 6; ++s) {
    const std::time_t at = now + s;
    std::tm local{};
    localtime_r(&at, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "clip-%Y%m%d-%H%M%S.mp4", &local);
    fs::create_directories(data / "clips" / stamp);
  }
  LogCapture log;
  RecordAClip(data);
  const fs::path kept = platform.clips().lastSession();
  ASSERT_FALSE(kept.empty());
  const fs::path video = fs::path(kept).replace_extension(".mp4");
  ASSERT_EQ(log.Count(LogLevel::Warning), 1);
  EXPECT_EQ(log.Count("the clip's video " + DisplayPath(video) + " could not be made: "
                      "cannot write the video to " + video.string() +
                      ": not a regular file (a folder)"),
            1);
  EXPECT_TRUE(fs::is_directory(video)) << "left as it was";
  EXPECT_TRUE(fs::is_regular_file(kept));
  for (const auto& e : fs::directory_iterator(kept.parent_path()))
    EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
}

// A video still being made when the window closes is ended: one line says how to make it from
// the session, and nothing of it is left.
TEST_F(SessionClipsTest, AVideoStillBeingMadeWhenTheWindowClosesIsEndedAndSaidOnce) {
  platform.clips().SetRenderProgram(RISEEYE_BINARY_DIR "/App/riseeye");
  std::string error;
  ASSERT_TRUE(session.Start(test::DefaultSceneOptions(dir.path() / "data"), platform, &error))
      << error;
  Frames(3);
  ScriptRunner runner(session);
  ASSERT_TRUE(runner.RunLine("toggle /Canvas/SettingsButton on", &error)) << error;
  Frames(5);
  Click("/RecordCanvas/Record");
  Frames(20);
  Click("/RecordCanvas/Record");
  Frames(1);
  // The render's own start takes far longer than this.
  ASSERT_EQ(platform.clips().rendering(), 1);
  LogCapture log;
  platform.clips().EndRenders();
  EXPECT_EQ(platform.clips().rendering(), 0);
  const fs::path kept = platform.clips().lastSession();
  const fs::path video = fs::path(kept).replace_extension(".mp4");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
  EXPECT_EQ(log.lines[0].message.rfind("the clip's video " + DisplayPath(video) +
                                           " could not be made: the window closed first; "
                                           "`riseeye render " + DisplayPath(kept),
                                       0),
            0u)
      << log.lines[0].message;
  EXPECT_FALSE(fs::exists(video));
  for (const auto& e : fs::directory_iterator(kept.parent_path()))
    EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
  session.Shutdown();
}

}  // namespace
}  // namespace eng
