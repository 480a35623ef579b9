// Timed effect objects: the delayed destroy or hide after each showing, destroy on hide, the
// shake forwards and the logged event list.
#include "Assets/Scripts/Lights/CameraShake.h"
#include "Assets/Scripts/Lights/DestoryEffect.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

class Effect : public test::SceneFixture {
 protected:
  DestoryEffect* Make(bool waitToDes, bool waitToDisa, bool destroyOnDisable, float waitTime = 0.5f) {
    // Configured while hidden, so that its first showing already sees the settings.
    object = Object("Effect", nullptr, false);
    auto* effect = Add<DestoryEffect>(object);
    effect->waitToDes = waitToDes;
    effect->waitToDisa = waitToDisa;
    effect->DestroyOnDisable = destroyOnDisable;
    effect->waitTime = waitTime;
    object->SetActive(true);
    return effect;
  }
  GameObject* object = nullptr;
};

TEST_F(Effect, AfterItsDelayTheEffectIsDestroyedHiddenOrLeft) {
  struct Case {
    bool waitToDes, waitToDisa, destroyOnDisable;
    bool destroyed, hidden;
  };
  const Case cases[] = {
      {true, false, false, true, false},  {false, true, false, false, true},
      {false, true, true, true, false},   // hidden, and hiding destroys it
      {true, true, false, true, false},   // destroying wins; no hide is scheduled
      {false, false, true, false, false}, {false, false, false, false, false}};
  for (const Case& c : cases) {
    Make(c.waitToDes, c.waitToDisa, c.destroyOnDisable);
    Ref<GameObject> effect(object);
    Frames(29);
    ASSERT_TRUE(Alive(effect));
    EXPECT_TRUE(effect->activeSelf());
    Frames(1);
    EXPECT_EQ(!Alive(effect), c.destroyed) << c.waitToDes << c.waitToDisa << c.destroyOnDisable;
    if (Alive(effect)) {
      EXPECT_EQ(!effect->activeSelf(), c.hidden);
      scene->Destroy(object);
    }
  }
}

TEST_F(Effect, HidingDestroysWhenAsked) {
  Make(false, false, true);
  Frames(1);
  Ref<GameObject> effect(object);
  object->SetActive(false);
  EXPECT_FALSE(Alive(effect));
}

TEST_F(Effect, EachShowingSchedulesItsOwnHide) {
  auto* effect = Make(false, true, false, 1);
  Frames(1);  // shown at frame 0: hidden at 1 s
  Seconds(0.3);
  object->SetActive(false);
  object->SetActive(true);  // shown again at about 0.32 s: a second hide at about 1.32 s
  EXPECT_TRUE(effect->IsInvoking("ToDisableEffect"));
  Seconds(0.7);
  EXPECT_FALSE(object->activeSelf()) << "the first call was not cancelled";
  object->SetActive(true);  // the third showing, at 1 s
  Seconds(0.33);
  EXPECT_FALSE(object->activeSelf()) << "the second call hides it again";
}

TEST_F(Effect, ShakeForwardsReachTheCamera) {
  auto* effect = Make(false, false, false);
  auto* shake = Add<CameraShake>(Object("Camera"));
  Frames(1);
  struct Case {
    const char* operation;
    float amount, duration;
  };
  const Case cases[] = {{"ToShake", 0.1f, 0.1f}, {"ToShake2s", 0.2f, 2}, {"ToShake4s", 0.1f, 4}};
  for (const Case& c : cases) {
    // Clip events call them by name.
    ASSERT_TRUE(CallOperation(*effect, c.operation, {}));
    EXPECT_TRUE(shake->isShaking) << c.operation;
    EXPECT_FLOAT_EQ(shake->shakeAmount, c.amount) << c.operation;
    EXPECT_FLOAT_EQ(shake->shakeDuration, c.duration) << c.operation;
    Seconds(c.duration + 0.1);
  }
  CameraShake::instance.reset();
  effect->ToShake();  // without a camera shake nothing happens
}

TEST_F(Effect, StartEventLogsAndRaisesItsList) {
  auto* effect = Make(false, false, false);
  Frames(1);
  effect->StartEvent();
  int raised = 0;
  effect->onAniEvent.AddListener([&](const Value&) { ++raised; });
  effect->StartEvent();
  EXPECT_EQ(log.Count("1223"), 2) << "logged with or without a handler";
  EXPECT_EQ(log.Count(LogLevel::Info), 2);
  EXPECT_EQ(raised, 1);
}
