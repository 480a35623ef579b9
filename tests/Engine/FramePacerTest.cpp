// The pacer of frames drawn faster than real time: simulated loops whose drawing and sleeping
// take given times, checked against the wall time they keep.
#include <gtest/gtest.h>

#include "Engine/Session/FramePacer.h"

namespace eng {
namespace {

constexpr double kPeriod = 1.0 / 60;

// Runs `frames` frames that each take `draw` seconds to draw and sleep `oversleep` past the
// wait asked for; the wall time at the end, and the frames that waited nothing.
struct Loop {
  double end = 0;
  int unwaited = 0;
};
Loop RunLoop(FramePacer& pacer, int frames, double draw, double oversleep, int stallAt = -1) {
  Loop loop;
  double now = 0;
  for (int i = 0; i < frames; ++i) {
    now += i == stallAt ? 0.5 : draw;
    const double wait = pacer.WaitAfterFrame(now);
    if (wait == 0) ++loop.unwaited;
    now += wait > 0 ? wait + oversleep : 0;
  }
  loop.end = now;
  return loop;
}

TEST(FramePacer, FastFramesKeepRealTimeAndAStallStartsTheCountAnew) {
  FramePacer pacer;
  EXPECT_NEAR(RunLoop(pacer, 600, 0.001, 0).end, 0.6, 1e-9) << "no period: frames are not held";

  const struct {
    const char* name;
    double draw, oversleep;
  } cases[] = {
      {"frames far faster than the period", 0.001, 0},
      {"a sleep that overshoots", 0.001, 0.004},
      {"frames nearly a period long", kPeriod * 0.9, 0.001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pacer.SetPeriod(kPeriod);
    const Loop loop = RunLoop(pacer, 600, c.draw, c.oversleep);
    // 600 frames at 60 a second: 10 s, give or take the last frame's draw and sleep.
    EXPECT_NEAR(loop.end, 10.0, kPeriod);
  }

  // Half a second lost in one frame: the frames after it are held as before, not run in a
  // burst of thirty to catch up.
  pacer.SetPeriod(kPeriod);
  const Loop stalled = RunLoop(pacer, 600, 0.001, 0, 300);
  EXPECT_EQ(stalled.unwaited, 1) << "only the stalled frame itself goes on at once";
  EXPECT_NEAR(stalled.end, 10.5, kPeriod);
}

TEST(FramePacer, AClockThatGoesBackStartsTheCountAnew) {
  FramePacer pacer;
  pacer.SetPeriod(kPeriod);
  pacer.WaitAfterFrame(100);
  EXPECT_NEAR(pacer.WaitAfterFrame(100 + kPeriod + 0.001), kPeriod - 0.001, 1e-9);
  EXPECT_NEAR(pacer.WaitAfterFrame(5), kPeriod, 1e-9) << "never a wait of 95 s";
}

TEST(FramePacer, AScriptKeepsItsStepAndAPersonTheDisplaysRateWithoutVsync) {
  const struct {
    bool scripted, vsync;
    int displayHz;
    double period;
  } cases[] = {
      {true, false, 0, 1.0 / 30},    // a script at --fps 30 in a window without vsync
      {true, true, 144, 1.0 / 30},   // and on a 144 Hz display with vsync
      {false, true, 144, 0},         // a person's play with vsync: vsync holds it
      {false, false, 75, 1.0 / 75},  // without: the display's rate
      {false, false, 0, 1.0 / 120},  // a display that reports none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scripted << c.vsync << c.displayHz);
    EXPECT_DOUBLE_EQ(PacedPeriod(c.scripted, 1.0 / 30, c.vsync, c.displayHz), c.period);
  }
}

}  // namespace
}  // namespace eng
