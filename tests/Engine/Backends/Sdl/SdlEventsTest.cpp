// SDL's events into the session's input, built by hand as SDL would deliver them.
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "Engine/Session/FrameClock.h"
#include "Engine/Backends/Sdl/SdlEvents.h"

namespace eng {
namespace {

SDL_Event Mouse(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
  SDL_Event e{};
  e.type = type;
  if (type == SDL_MOUSEMOTION) {
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
  } else {
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
  }
  return e;
}

SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event e{};
  e.type = type;
  e.tfinger.fingerId = finger;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

SDL_Event Key(Uint32 type, SDL_Keycode key, bool repeat = false) {
  SDL_Event e{};
  e.type = type;
  e.key.keysym.sym = key;
  e.key.repeat = repeat ? 1 : 0;
  return e;
}

SDL_Event Window(Uint8 what) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = what;
  return e;
}

struct Seen {
  PlatformEvent::Kind kind;
  float x, y;
  int pointer;
};

std::vector<Seen> Translated(SdlEventTranslator& translator, const std::vector<SDL_Event>& events) {
  std::vector<Seen> seen;
  for (const SDL_Event& e : events) {
    const PlatformEvent out = translator.Translate(e);
    if (out.kind != PlatformEvent::None) seen.push_back({out.kind, out.x, out.y, out.pointer});
  }
  return seen;
}

TEST(SdlEventsTest, ATouchIsOnePressThoughSdlAlsoReportsItAsAMouseClick) {
  SdlEventTranslator translator;
  translator.SetSizes(540, 960, 1080, 1920);  // a high-density screen: 2 pixels a unit
  // What SDL delivers for one tap at a quarter of the width, half the height.
  const std::vector<Seen> seen =
      Translated(translator, {Finger(SDL_FINGERDOWN, 7, 0.25f, 0.5f),
                              Mouse(SDL_MOUSEBUTTONDOWN, 135, 480, SDL_TOUCH_MOUSEID),
                              Finger(SDL_FINGERUP, 7, 0.25f, 0.5f),
                              Mouse(SDL_MOUSEBUTTONUP, 135, 480, SDL_TOUCH_MOUSEID)});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].kind, PlatformEvent::PointerDown);
  EXPECT_FLOAT_EQ(seen[0].x, 270);
  EXPECT_FLOAT_EQ(seen[0].y, 960);
  EXPECT_EQ(seen[0].pointer, 0);
  EXPECT_EQ(seen[1].kind, PlatformEvent::PointerUp);
}

TEST(SdlEventsTest, TheLeftMouseButtonIsThePrimaryPointerInDrawablePixels) {
  SdlEventTranslator translator;
  translator.SetSizes(540, 960, 1080, 1920);
  const std::vector<Seen> seen =
      Translated(translator, {Mouse(SDL_MOUSEMOTION, 10, 10),  // hovering: nothing
                              Mouse(SDL_MOUSEBUTTONDOWN, 100, 200, 0, SDL_BUTTON_RIGHT),
                              Mouse(SDL_MOUSEBUTTONDOWN, 100, 200),
                              Mouse(SDL_MOUSEMOTION, 110, 200), Mouse(SDL_MOUSEBUTTONUP, 110, 200),
                              Mouse(SDL_MOUSEBUTTONUP, 110, 200)});  // a second up: nothing
  ASSERT_EQ(seen.size(), 3u);
  const PlatformEvent::Kind kinds[] = {PlatformEvent::PointerDown, PlatformEvent::PointerMove,
                                       PlatformEvent::PointerUp};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(seen[i].kind, kinds[i]);
    EXPECT_EQ(seen[i].pointer, 0);
  }
  EXPECT_FLOAT_EQ(seen[0].x, 200);
  EXPECT_FLOAT_EQ(seen[0].y, 400);
  EXPECT_FLOAT_EQ(seen[1].x, 220);
}

TEST(SdlEventsTest, ASecondFingerIsAnotherPointerAndTheFirstFingerStaysPrimary) {
  SdlEventTranslator translator;
  translator.SetSizes(100, 100, 100, 100);
  const std::vector<Seen> seen = Translated(
      translator, {Finger(SDL_FINGERDOWN, 40, 0.1f, 0.1f), Finger(SDL_FINGERDOWN, 41, 0.9f, 0.9f),
                   Finger(SDL_FINGERUP, 40, 0.1f, 0.1f), Finger(SDL_FINGERMOTION, 41, 0.8f, 0.9f),
                   Finger(SDL_FINGERDOWN, 42, 0.5f, 0.5f),  // 0 is free again
                   Finger(SDL_FINGERUP, 99, 0.5f, 0.5f)});  // never went down here
  const int pointers[] = {0, 1, 0, 1, 0};
  ASSERT_EQ(seen.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(seen[i].pointer, pointers[i]) << i;
}

TEST(SdlEventsTest, AFingerWhileTheMouseIsHeldNeverTakesTheMousesPointer) {
  SdlEventTranslator translator;
  translator.SetSizes(100, 100, 100, 100);
  const std::vector<Seen> seen = Translated(
      translator, {Mouse(SDL_MOUSEBUTTONDOWN, 10, 10), Finger(SDL_FINGERDOWN, 40, 0.5f, 0.5f),
                   Mouse(SDL_MOUSEBUTTONUP, 10, 10), Finger(SDL_FINGERUP, 40, 0.5f, 0.5f),
                   Finger(SDL_FINGERDOWN, 41, 0.5f, 0.5f)});  // nothing held: 0 again
  const int pointers[] = {0, 1, 0, 1, 0};
  ASSERT_EQ(seen.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(seen[i].pointer, pointers[i]) << i;
}

TEST(SdlEventsTest, KeysWindowStatesAndQuitting) {
  const struct {
    SDL_Event event;
    PlatformEvent::Kind kind;
    const char* key;
  } cases[] = {
      {Key(SDL_KEYDOWN, SDLK_SPACE), PlatformEvent::KeyDown, "Space"},
      {Key(SDL_KEYDOWN, SDLK_SPACE, true), PlatformEvent::None, ""},  // held: no new press
      {Key(SDL_KEYUP, SDLK_ESCAPE), PlatformEvent::KeyUp, "Escape"},
      {Window(SDL_WINDOWEVENT_MINIMIZED), PlatformEvent::Background, ""},
      {Window(SDL_WINDOWEVENT_RESTORED), PlatformEvent::Foreground, ""},
      {Window(SDL_WINDOWEVENT_MOVED), PlatformEvent::None, ""},
  };
  SdlEventTranslator translator;
  for (const auto& c : cases) {
    const PlatformEvent out = translator.Translate(c.event);
    EXPECT_EQ(out.kind, c.kind) << c.key;
    EXPECT_EQ(out.key, c.key);
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_EQ(translator.Translate(quit).kind, PlatformEvent::Quit);
}

TEST(SdlEventsTest, TheFrameDeltaIsMeasuredAndClamped) {
  const struct {
    double now, delta;
    const char* why;
  } ticks[] = {
      {5.0, 1.0 / 60, "the first frame: one nominal frame"},
      {5.016, 0.016, "measured"},
      {7.0, 0.1, "a stall counts as a tenth of a second"},
      {6.5, 0, "a clock going backwards never runs time backwards"},
      {6.52, 0.02, "measured from the last reading"},
  };
  FrameClock clock;
  for (const auto& t : ticks) EXPECT_NEAR(clock.Tick(t.now), t.delta, 1e-9) << t.why;
}

}  // namespace
}  // namespace eng
