// A session in the window on SDL's offscreen driver, driven by SDL events as a person would
// make them, recorded; the recording played headless must give the window's trace, event for
// event. The person opens the device with a click, presses it with a finger, opens the
// settings, drags the volume slider (several moves in one frame) and holds the space bar.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Scene.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/InputRecorder.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Session/TraceWriter.h"
#include "Engine/Input/EventSystem.h"
#include "Engine/UI/RectTransform.h"
#include "tests/Engine/Backends/Sdl/OffscreenSession.h"
#include "tests/Support/TempDir.h"

namespace eng {
namespace {

constexpr int kWidth = 360, kHeight = 640;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

SessionOptions Options(const test::TempDir& dir, const char* data) {
  return test::DefaultSceneOptions(dir.path() / data);
}

class RecordReplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    if (!test::OpenOffscreen(platform, kWidth, kHeight, &error))
      GTEST_SKIP() << "no GL ES 2 context here: " << error;
  }

  // Steps as the desktop loop does; the recorder makes each step the fixed one.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) session.Step(0.5);  // a long measured frame: ignored
  }
  // Where a touch reaches `path` (or a child of it): the middle of the points that do, on a
  // grid of 4 pixels.
  bool PointOn(const std::string& path, float& x, float& y) {
    GameObject* target = session.scene()->FindPath(path);
    if (!target) return false;
    double sx = 0, sy = 0;
    int hits = 0;
    for (int py = 2; py < kHeight; py += 4)
      for (int px = 2; px < kWidth; px += 4) {
        for (GameObject* o = session.scene()->System<EventSystem>().HitTestAt(px, py); o;
             o = o->parent())
          if (o == target) {
            sx += px;
            sy += py;
            ++hits;
            break;
          }
      }
    if (hits == 0) return false;
    x = static_cast<float>(sx / hits);
    y = static_cast<float>(sy / hits);
    return true;
  }
  static void Mouse(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.x = static_cast<int>(x);
      e.motion.y = static_cast<int>(y);
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.button = SDL_BUTTON_LEFT;
      e.button.x = static_cast<int>(x);
      e.button.y = static_cast<int>(y);
    }
    SDL_PushEvent(&e);
  }
  static void Finger(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 7;
    e.tfinger.x = x / kWidth;
    e.tfinger.y = y / kHeight;
    SDL_PushEvent(&e);
  }
  static void Key(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = SDLK_SPACE;
    SDL_PushEvent(&e);
  }

  test::TempDir dir;
  SdlPlatform platform;
  AppSession session;
};

TEST_F(RecordReplayTest, ARecordedWindowSessionReplaysHeadlessToTheSameTrace) {
  std::ostringstream windowTrace, script;
  {
    TraceWriter writer(windowTrace, TraceFormat::Jsonl);
    InputRecorder recorder(script, kWidth, kHeight, 60);
    std::string error;
    ASSERT_TRUE(session.Start(Options(dir, "window"), platform, &error)) << error;
    session.AttachRecorder(&recorder);
    Frames(3);
    float x = 0, y = 0;
    ASSERT_TRUE(PointOn("/Canvas/OpenDevice", x, y));
    // A click within one frame: the press and the release reach the scene a frame apart.
    Mouse(SDL_MOUSEBUTTONDOWN, x, y);
    Mouse(SDL_MOUSEBUTTONUP, x, y);
    Frames(60);
    ASSERT_TRUE(PointOn("/World/Device/Img/Button", x, y));
    Finger(SDL_FINGERDOWN, x, y);
    Frames(8);
    Finger(SDL_FINGERUP, x, y);
    Frames(70);
    ASSERT_TRUE(PointOn("/Canvas/SettingsButton", x, y));
    Mouse(SDL_MOUSEBUTTONDOWN, x, y);
    Frames(1);
    Mouse(SDL_MOUSEBUTTONUP, x, y);
    Frames(40);
    GameObject* slider = session.scene()->FindPath("/Canvas/Settings/Panel/VolumeSlider");
    ScreenRect box;
    ASSERT_TRUE(slider && ScreenRectOf(*slider, platform.screen(), &box));
    const float sy = box.y + box.height / 2;
    Mouse(SDL_MOUSEBUTTONDOWN, box.x + box.width * 0.5f, sy);
    Frames(2);
    for (float f : {0.6f, 0.7f, 0.8f}) Mouse(SDL_MOUSEMOTION, box.x + box.width * f, sy);
    Frames(2);
    Mouse(SDL_MOUSEMOTION, box.x + box.width * 0.25f, sy);
    Frames(2);
    Mouse(SDL_MOUSEBUTTONUP, box.x + box.width * 0.2f, sy);
    Frames(20);
    Key(SDL_KEYDOWN);
    Frames(5);
    Key(SDL_KEYUP);
    Frames(30);
    session.AttachRecorder(nullptr);
    ASSERT_TRUE(recorder.Finish());
    session.Shutdown();
  }

  // What was written, command by command (frames between them aside), worked out from the
  // events pushed: the three moves in one frame are one.
  std::vector<std::string> commands;
  int64_t frames = 0;
  for (const std::string& line : Lines(script.str())) {
    if (line.rfind("frames ", 0) == 0)
      frames += std::stoll(line.substr(7));
    else if (line[0] != '#')
      commands.push_back(line.substr(0, line.find(' ')));
  }
  const std::vector<std::string> expected = {"touch", "lift", "touch", "lift", "touch", "lift",
                                             "touch", "move", "move",  "lift", "key",   "key"};
  EXPECT_EQ(commands, expected) << script.str();
  // Every step ran a frame: those the commands took and those written between them.
  EXPECT_EQ(frames + static_cast<int64_t>(commands.size()),
            3 + 60 + 8 + 70 + 1 + 40 + 2 + 2 + 2 + 20 + 5 + 30)
      << script.str();
  EXPECT_NE(script.str().find("key \"Space\" down"), std::string::npos) << script.str();
  EXPECT_EQ(script.str().rfind("# recorded on a 360x640 screen at 60 fps: play it with --script "
                               "FILE --screen 360x640 --fps 60\n",
                               0),
            0u)
      << script.str();

  std::ostringstream headlessTrace;
  {
    TraceWriter writer(headlessTrace, TraceFormat::Jsonl);
    HeadlessSession headless;
    ScreenInfo screen;
    screen.width = kWidth;
    screen.height = kHeight;
    headless.headlessPlatform().SetScreen(screen);
    std::string error;
    ASSERT_TRUE(headless.Start(Options(dir, "headless"), &error)) << error;
    ScriptRunner runner(headless);
    std::istringstream in(script.str());
    ASSERT_TRUE(runner.Run(in, "recorded", &error)) << error;
  }

  const std::vector<std::string> window = Lines(windowTrace.str());
  const std::vector<std::string> replay = Lines(headlessTrace.str());
  // The person's input did something: a press sound, and the volume stored.
  EXPECT_NE(windowTrace.str().find("\"ev\":\"sound\""), std::string::npos);
  EXPECT_NE(windowTrace.str().find("\"ev\":\"prefs\""), std::string::npos);
  for (size_t i = 0; i < std::min(window.size(), replay.size()); ++i)
    ASSERT_EQ(window[i], replay[i]) << "trace line " << i + 1;
  EXPECT_EQ(window.size(), replay.size());
}

}  // namespace
}  // namespace eng
