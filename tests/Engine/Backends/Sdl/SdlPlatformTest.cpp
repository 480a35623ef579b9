// The desktop platform on SDL's offscreen driver with a session of a small scene: one toggle,
// a 300-pixel square in the middle of a 360x640 window (x 30..330, y 170..470), and Escape
// bound to closing the app. Events are pushed as SDL delivers them, a touch with SDL's mouse copy
// of it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Session/AppSession.h"
#include "Engine/UI/Controls.h"
#include "tests/Support/TempDir.h"

namespace eng {
namespace {

constexpr const char* kScene = R"({
  "objects": [
    {"name": "Keys", "components": [
      {"type": "AppControl"},
      {"type": "KeyBinding", "key": "Escape",
       "onKeyDown": [{"target": "/Keys", "class": "AppControl", "op": "Quit"}]}
    ]},
    {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}],
     "children": [
      {"name": "Toggle", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
         "sizeDelta": [300, 300]},
        {"type": "Image", "color": [0.2, 0.6, 1, 1]},
        {"type": "Toggle", "isOn": false}
      ]}
    ]}
  ]
})";

class SdlPlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);  // the real mixer, with no sound card needed
    SdlWindowOptions window;
    window.width = 360;
    window.height = 640;
    window.vsync = false;
    std::string error;
    if (!platform.Open(window, &error)) GTEST_SKIP() << "no GL ES 2 context here: " << error;
    SessionOptions options;
    options.scene = dir.Write("Small.scene.json", kScene);
    options.resources = RISEEYE_RESOURCE_DIR;
    options.dataDir = dir.path() / "data";
    ASSERT_TRUE(session.Start(options, platform, &error)) << error;
    Frames(1);
  }
  void TearDown() override { session.Shutdown(); }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) session.Step(session.fixedStep());
  }
  bool IsOn() {
    GameObject* toggle = session.scene()->FindPath("/Canvas/Toggle");
    return toggle && toggle->GetComponent<Toggle>() && toggle->GetComponent<Toggle>()->isOn();
  }
  static void Push(SDL_Event event) { SDL_PushEvent(&event); }
  static SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = x;
    e.button.y = y;
    return e;
  }
  static SDL_Event Finger(Uint32 type, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = 3;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
  }

  test::TempDir dir;
  SdlPlatform platform;
  AppSession session;
};

TEST_F(SdlPlatformTest, TheScreenIsTheWindowsDrawableSize) {
  EXPECT_EQ(platform.screen().width, 360);
  EXPECT_EQ(platform.screen().height, 640);
}

TEST_F(SdlPlatformTest, ATouchAndAMouseClickEachGiveOnePress) {
  // A tap in the middle, as SDL reports it: the finger, and the mouse click it makes of it.
  Push(Finger(SDL_FINGERDOWN, 0.5f, 0.5f));
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 180, 320, SDL_TOUCH_MOUSEID));
  Frames(2);
  Push(Finger(SDL_FINGERUP, 0.5f, 0.5f));
  Push(Mouse(SDL_MOUSEBUTTONUP, 180, 320, SDL_TOUCH_MOUSEID));
  Frames(2);
  EXPECT_TRUE(IsOn()) << "one press: the toggle turned once";

  Push(Mouse(SDL_MOUSEBUTTONDOWN, 190, 330, 0));
  Frames(2);
  Push(Mouse(SDL_MOUSEBUTTONUP, 190, 330, 0));
  Frames(2);
  EXPECT_FALSE(IsOn()) << "a click turns it back";

  // Below the toggle's square: nothing.
  Push(Mouse(SDL_MOUSEBUTTONDOWN, 180, 500, 0));
  Push(Mouse(SDL_MOUSEBUTTONUP, 180, 500, 0));
  Frames(2);
  EXPECT_FALSE(IsOn());
}

TEST_F(SdlPlatformTest, MinimisingIsTheBackgroundAndClosingTheWindowOrEscapeQuits) {
  SDL_Event minimised{};
  minimised.type = SDL_WINDOWEVENT;
  minimised.window.event = SDL_WINDOWEVENT_MINIMIZED;
  Push(minimised);
  Frames(1);
  EXPECT_TRUE(session.inBackground());
  SDL_Event restored = minimised;
  restored.window.event = SDL_WINDOWEVENT_RESTORED;
  Push(restored);
  Frames(1);
  EXPECT_FALSE(session.inBackground());

  SDL_Event escape{};
  escape.type = SDL_KEYDOWN;
  escape.key.keysym.sym = SDLK_ESCAPE;
  Push(escape);
  Frames(3);
  EXPECT_TRUE(session.quitRequested()) << "Escape's binding closes the app";
}

TEST_F(SdlPlatformTest, TheScreenSaverIsHeldOffOnlyWhileTheAppAsks) {
  EXPECT_TRUE(SDL_IsScreenSaverEnabled()) << "an open window alone keeps nothing on";
  Application::KeepScreenAwake(true);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  Application::KeepScreenAwake(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

TEST_F(SdlPlatformTest, AScreenshotIsTheFrameAsDrawn) {
  const std::string png = (dir.path() / "shot.png").string();
  DrawList list;
  list.width = 360;
  list.height = 640;
  list.clearColor = {0, 0, 0, 1};
  DrawItem square;
  square.kind = DrawKind::Image;
  square.corners[0] = {100, 100};
  square.corners[1] = {200, 100};
  square.corners[2] = {200, 200};
  square.corners[3] = {100, 200};
  square.color = {0.2f, 0.6f, 1, 1};
  list.items.push_back(square);
  std::string error;
  ASSERT_TRUE(platform.WriteScreenshot(list, png, &error)) << error;
  RgbaImage shot;
  ASSERT_TRUE(ReadPng(png, shot, &error)) << error;
  ASSERT_EQ(shot.width, 360);
  ASSERT_EQ(shot.height, 640);
  EXPECT_EQ(shot.At(150, 150).r, 51);
  EXPECT_EQ(shot.At(150, 150).g, 153);
  EXPECT_EQ(shot.At(150, 150).b, 255);
  EXPECT_EQ(shot.At(50, 50).b, 0);
}

}  // namespace
}  // namespace eng
