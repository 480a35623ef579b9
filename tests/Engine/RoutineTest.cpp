// Routines, delayed calls and tweens.
#include <gtest/gtest.h>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
int g_pings = 0;  // outlives the runner, so a call after its destruction would show

class Runner : public BehaviourOf<Runner> {
 public:
  RoutineHandle self;
  void Ping() { ++g_pings; }
};

Routine Count(int& steps, double wait) {
  for (;;) {
    ++steps;
    co_await Wait(wait);
  }
}
}  // namespace

RISEEYE_REGISTER(Runner) { type.Operation("Ping", &Runner::Ping); }

class Routines : public test::SceneFixture {
 protected:
  void SetUp() override {
    object = Object("R");
    runner = object->AddComponent<Runner>();
    Frames(1);
  }
  GameObject* object = nullptr;
  Runner* runner = nullptr;
};

TEST_F(Routines, FirstStepRunsAtOnceAndWaitsEndOnTheWholeFrame) {
  int steps = 0;
  runner->StartCoroutine(Count(steps, 0.5));
  EXPECT_EQ(steps, 1);
  Frames(29);
  EXPECT_EQ(steps, 1);
  Frames(1);  // 30 frames of 1/60 s are 0.5 s within the rounding allowance
  EXPECT_EQ(steps, 2);
}

TEST_F(Routines, ZeroWaitEndsAtTheNextFrame) {
  int steps = 0;
  runner->StartCoroutine(Count(steps, 0));
  Frames(1);
  EXPECT_EQ(steps, 2);
  Frames(1);
  EXPECT_EQ(steps, 3);
}

TEST_F(Routines, StopByHandleAndStopAll) {
  int a = 0, b = 0;
  RoutineHandle ha = runner->StartCoroutine(Count(a, 0));
  runner->StartCoroutine(Count(b, 0));
  runner->StopCoroutine(ha);
  EXPECT_FALSE(ha.IsRunning());
  EXPECT_TRUE(static_cast<bool>(ha)) << "a handle stays held after its routine ends";
  Frames(2);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 3);
  runner->StopAllCoroutines();
  runner->StopCoroutine(ha);  // stopping an ended routine does nothing
  Frames(2);
  EXPECT_EQ(b, 3);
}

namespace {
Routine StopsItself(Runner& r, int& after) {
  co_await NextFrame();
  r.StopCoroutine(r.self);
  ++after;  // runs to the next suspension, then never again
  co_await NextFrame();
  ++after;
}
Routine StopsRunner(Runner& r, int& after) {
  co_await NextFrame();
  r.StopAllCoroutines();
  co_await NextFrame();
  ++after;
}
}  // namespace

TEST_F(Routines, RoutineMayStopItselfOrItsRunner) {
  int after = 0;
  runner->self = runner->StartCoroutine(StopsItself(*runner, after));
  Frames(3);
  EXPECT_EQ(after, 1);
  int other = 0;
  runner->StartCoroutine(StopsRunner(*runner, after));
  runner->StartCoroutine(Count(other, 0));
  Frames(3);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(other, 1) << "stopped along with its runner before its second step";
}

TEST_F(Routines, HidingOrDestroyingTheObjectStopsItsRoutines) {
  int steps = 0;
  runner->StartCoroutine(Count(steps, 0));
  object->SetActive(false);
  Frames(2);
  object->SetActive(true);
  Frames(2);
  EXPECT_EQ(steps, 1) << "hiding stopped it for good";
  runner->StartCoroutine(Count(steps, 0));
  scene->Destroy(object);
  Frames(2);
  EXPECT_EQ(steps, 2);
}

TEST_F(Routines, StartingOnAHiddenObjectIsRefused) {
  object->SetActive(false);
  int steps = 0;
  RoutineHandle h = runner->StartCoroutine(Count(steps, 0));
  EXPECT_EQ(steps, 0);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
}

TEST_F(Routines, ConditionWaitResumesTheFrameAfterItHolds) {
  bool ready = false;
  int steps = 0;
  auto r = [&]() -> Routine {
    co_await WaitUntil([&] { return ready; });
    ++steps;
  };
  runner->StartCoroutine(r());
  Frames(3);
  EXPECT_EQ(steps, 0);
  ready = true;
  Frames(1);
  EXPECT_EQ(steps, 1);
}

TEST_F(Routines, DelayedCallsByName) {
  g_pings = 0;
  runner->Invoke("Ping", 0);
  EXPECT_EQ(g_pings, 0) << "never in the frame that scheduled it";
  Frames(1);
  EXPECT_EQ(g_pings, 1);

  runner->Invoke("Ping", 0.5);
  runner->Invoke("Ping", 0.5);
  runner->StopAllCoroutines();  // does not cancel delayed calls
  Frames(29);
  EXPECT_EQ(g_pings, 1);
  Frames(1);
  EXPECT_EQ(g_pings, 3);

  runner->Invoke("Ping", 0.1);
  runner->CancelInvoke("Ping");
  Frames(10);
  EXPECT_EQ(g_pings, 3);

  runner->Invoke("Ping", 0.1);
  object->SetActive(false);  // delayed calls run while hidden
  Frames(6);
  EXPECT_EQ(g_pings, 4);

  runner->Invoke("NoSuchOperation", 0.1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);

  runner->Invoke("Ping", 0.1);
  scene->Destroy(object);  // destroying drops them
  Frames(10);
  EXPECT_EQ(g_pings, 4);
}

TEST_F(Routines, TweensEaseOutQuadWriteTheEndExactlyAndDieWithTheTarget) {
  auto* sprite = object->AddComponent<SpriteRenderer>();
  sprite->SetColor({1, 1, 1, 0});
  int done = 0;
  FadeAlpha(*sprite, 1, 0.5, [&] { ++done; });
  Frames(15);  // half-way: out-quad gives 0.75
  EXPECT_NEAR(sprite->color().a, 0.75f, 1e-4);
  Frames(15);
  EXPECT_EQ(sprite->color().a, 1.0f);
  EXPECT_EQ(done, 1);

  MoveLocalY(object->transform(), 5, 0.1, [&] { ++done; });
  Frames(6);
  EXPECT_EQ(object->transform().localPosition().y, 5.0f);
  EXPECT_EQ(done, 2);

  FadeAlpha(*sprite, 0, 0.5, [&] { ++done; });
  Frames(3);
  scene->Destroy(object);
  Frames(40);
  EXPECT_EQ(done, 2) << "a tween on a destroyed target is dropped without its completion";
}
