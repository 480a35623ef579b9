// Animation state machines: triggers and transitions, tracks, clip events, and what hiding a
// machine does. Controllers are written as controller-file text; frames run at 60 per second.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Anim/AnimationSystem.h"
#include "Engine/Anim/Animator.h"
#include "Engine/Anim/AnimatorControllerFile.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
std::vector<std::string>* g_heard = nullptr;

// Receives clip events and records them as "tag:Op(arg)".
class AnimListener : public BehaviourOf<AnimListener> {
 public:
  std::string tag = "a";
  void Ping() { Hear("Ping()"); }
  void Note(const std::string& text) { Hear("Note(" + text + ")"); }
  void Count(int n) { Hear("Count(" + std::to_string(n) + ")"); }
  void HideSelf() {
    Hear("HideSelf()");
    gameObject()->SetActive(false);
  }
  void DestroySelf() {
    Hear("DestroySelf()");
    scene()->Destroy(gameObject());
  }

 private:
  void Hear(const std::string& what) {
    if (g_heard) g_heard->push_back(tag + ":" + what);
  }
};

// A behaviour without the operations above.
class AnimBystander : public BehaviourOf<AnimBystander> {
 public:
  void Other() {}
};

// Sets a trigger when its object is shown, as a figure's armor does.
class AnimTriggerOnShow : public BehaviourOf<AnimTriggerOnShow> {
 public:
  Ref<Animator> animator;
  void OnEnable() override {
    if (Animator* a = animator.get()) a->SetTrigger("go");
  }
};
}  // namespace

RISEEYE_REGISTER(AnimListener) {
  type.Operation("Ping", &AnimListener::Ping)
      .Operation("Note", &AnimListener::Note)
      .Operation("Count", &AnimListener::Count)
      .Operation("HideSelf", &AnimListener::HideSelf)
      .Operation("DestroySelf", &AnimListener::DestroySelf);
}
RISEEYE_REGISTER(AnimBystander) { type.Operation("Other", &AnimBystander::Other); }
RISEEYE_REGISTER(AnimTriggerOnShow) {}

namespace {
using Strings = std::vector<std::string>;

// idle (looping) -arm-> armed -fire-> fired; "any" -henshin-> henshin, which ends into idle.
constexpr const char* kMachine = R"({
  "clips": {
    "idle": {"length": 1, "loop": true, "events": [{"time": 0, "op": "Note", "arg": "idle"}]},
    "armed": {"length": 1, "loop": true},
    "fired": {"length": 1, "loop": true},
    "henshin": {"length": 0.5, "events": [{"time": 0, "op": "Note", "arg": "henshin-start"},
                                          {"time": 0.5, "op": "Note", "arg": "henshin-end"}]}
  },
  "states": [{"name": "idle", "clip": "idle"}, {"name": "armed", "clip": "armed"},
             {"name": "fired", "clip": "fired"}, {"name": "henshin", "clip": "henshin"}],
  "default": "idle",
  "transitions": [
    {"from": "idle", "to": "armed", "trigger": "arm"},
    {"from": "armed", "to": "fired", "trigger": "fire"},
    {"from": "fired", "to": "idle", "trigger": "fire"},
    {"from": "any", "to": "henshin", "trigger": "henshin"},
    {"from": "henshin", "to": "idle", "onEnd": true}
  ]
})";

class AnimatorTest : public test::SceneFixture {
 protected:
  AnimatorTest() { g_heard = &heard; }
  ~AnimatorTest() override { g_heard = nullptr; }

  static AnimatorControllerPtr Controller(const std::string& text) {
    std::string problem;
    AnimatorControllerPtr c = ParseAnimatorController(text, "test", &problem);
    EXPECT_TRUE(c) << problem;
    return c;
  }
  Animator* Machine(GameObject* object, const std::string& text = kMachine) {
    auto* a = Add<Animator>(object);
    a->SetController(Controller(text));
    return a;
  }
  // "Hero" with a listener tagged "a" and a machine.
  Animator* Hero(const std::string& text = kMachine) {
    GameObject* hero = Object("Hero");
    Listener(hero);
    return Machine(hero, text);
  }
  AnimListener* Listener(GameObject* object, const std::string& tag = "a") {
    auto* l = Add<AnimListener>(object);
    l->tag = tag;
    return l;
  }
  // The recorded calls since the last look.
  Strings Heard() {
    Strings out;
    out.swap(heard);
    return out;
  }

  Strings heard;
};

TEST_F(AnimatorTest, TriggerStaysPendingUntilATransitionConsumesItOnce) {
  Animator* a = Machine(Object("Hero"));
  Frames(1);
  ASSERT_TRUE(a->IsInState("idle"));

  a->SetTrigger("fire");  // nothing leaves idle on "fire"
  Frames(3);
  EXPECT_TRUE(a->IsInState("idle"));
  EXPECT_TRUE(a->IsTriggerPending("fire"));

  a->SetTrigger("arm");
  Frames(1);
  EXPECT_EQ(a->currentState(), "armed") << "one transition per frame: arm first";
  Frames(1);
  EXPECT_EQ(a->currentState(), "fired") << "the pending fire is used by armed -> fired";
  Frames(3);
  EXPECT_EQ(a->currentState(), "fired") << "and only once: fired -> idle needs a new fire";
  EXPECT_FALSE(a->IsTriggerPending("fire"));

  a->SetTrigger("fire");
  a->ResetTrigger("fire");
  Frames(2);
  EXPECT_EQ(a->currentState(), "fired");

  a->SetTrigger("nobody-uses-this");
  const auto traced = trace->Of("trigger");
  ASSERT_EQ(traced.size(), 4u);
  EXPECT_EQ(traced[0]["object"], "/Hero");
  EXPECT_EQ(traced[0]["name"], "fire");
  EXPECT_EQ(traced[3]["name"], "nobody-uses-this");
}

TEST_F(AnimatorTest, AnyStateTransitionReentersItsOwnTargetOnlyWhenAllowed) {
  const auto withToSelf = [](bool toSelf) {
    std::string text = kMachine;
    const std::string any = R"("trigger": "henshin"})";
    text.replace(
        text.find(any), any.size(),
        std::string(R"("trigger": "henshin", "toSelf": )") + (toSelf ? "true}" : "false}"));
    return text;
  };
  Animator* keeps = Machine(Object("Keeps"), withToSelf(false));
  Animator* restarts = Machine(Object("Restarts"), withToSelf(true));
  const auto both = {keeps, restarts};
  Frames(1);
  for (Animator* a : both) a->SetTrigger("arm");
  Frames(1);
  for (Animator* a : both) a->SetTrigger("henshin");
  Frames(1);
  for (Animator* a : both) {
    EXPECT_TRUE(a->IsInState("henshin")) << "from any state";
    EXPECT_DOUBLE_EQ(a->stateTime(), 0);
  }

  Frames(3);
  for (Animator* a : both) a->SetTrigger("henshin");
  Frames(1);
  EXPECT_TRUE(keeps->IsInState("henshin"));
  EXPECT_NEAR(keeps->stateTime(), 4 * kFrame, 1e-9) << "kept playing";
  EXPECT_TRUE(keeps->IsTriggerPending("henshin")) << "a transition it cannot take consumes nothing";
  EXPECT_TRUE(restarts->IsInState("henshin"));
  EXPECT_DOUBLE_EQ(restarts->stateTime(), 0) << "re-entered";
  EXPECT_FALSE(restarts->IsTriggerPending("henshin"));
}

TEST_F(AnimatorTest, OnEndTransitionStartsTheNextClipInTheFrameTheClipEnds) {
  Animator* a = Hero();
  Frames(1);
  a->SetTrigger("henshin");
  Frames(1);
  EXPECT_EQ(Heard(), (Strings{"a:Note(idle)", "a:Note(henshin-start)"}));

  Frames(29);  // 29/60 s into a 0.5 s clip
  EXPECT_TRUE(a->IsInState("henshin"));
  EXPECT_TRUE(Heard().empty());
  Frames(1);  // 30 frames of 1/60 s sum to just under 0.5: the 1 µs rule makes it the end
  EXPECT_TRUE(a->IsInState("idle"));
  EXPECT_DOUBLE_EQ(a->stateTime(), 0) << "the overshoot is dropped";
  EXPECT_EQ(Heard(), (Strings{"a:Note(henshin-end)", "a:Note(idle)"}));
}

TEST_F(AnimatorTest, NonLoopingClipWithoutOnEndHoldsItsEnd) {
  Animator* a = Hero(R"({
    "clips": {"once": {"length": 0.25, "events": [{"time": 0.25, "op": "Ping"}],
                       "tracks": [{"property": "position.x", "keys": [[0, 0], [0.25, 2]]}]}},
    "states": [{"name": "once", "clip": "once"}]})");
  Frames(16);
  EXPECT_DOUBLE_EQ(a->stateTime(), 0.25);
  Transform& hero = a->transform();
  EXPECT_EQ(hero.localPosition().x, 2);
  EXPECT_EQ(Heard(), (Strings{"a:Ping()"}));

  hero.SetLocalPosition({5, 0, 0});
  Frames(10);
  EXPECT_TRUE(Heard().empty()) << "the end event fires once";
  EXPECT_EQ(hero.localPosition().x, 5) << "an ended clip stops writing";
}

TEST_F(AnimatorTest, TracksFollowTheirKeysAtTheRightFrames) {
  GameObject* hero = Object("Hero");
  GameObject* cape = Object("Cape", hero);
  GameObject* shine = Object("Shine", cape, false);
  auto* capeSprite = Add<SpriteRenderer>(cape);
  Animator* a = Machine(hero, R"({
    "clips": {"show": {"length": 1, "tracks": [
      {"path": "", "property": "position.x", "keys": [[0, 0], [1, 6]]},
      {"path": "Cape", "property": "alpha", "keys": [[0.25, 0], [0.5, 1]]},
      {"path": "Cape/Shine", "property": "shown", "keys": [[0, false], [0.5, true], [0.75, false]]}
    ]}},
    "states": [{"name": "show", "clip": "show"}]})");
  struct Row {
    int frame;  // frames after the one that entered the state
    float x, alpha;
    bool shown;
  };
  const Row rows[] = {
      {0, 0, 0, false},             // the first frame is applied on entry
      {10, 1, 0, false},            // before the first alpha key: its value
      {15, 1.5f, 0, false},         // on the first alpha key
      {24, 2.4f, 0.6f, false},      // between keys
      {29, 2.9f, 0.93333f, false},  // one frame before 0.5 s
      {30, 3, 1, true},             // keys at 0.5 s land on frame 30, not 31
      {44, 4.4f, 1, true},          // after the last alpha key: its value
      {45, 4.5f, 1, false},         // hidden again at 0.75 s
      {60, 6, 1, false},            // the clip's end
  };
  Frames(1);
  int at = 0;
  for (const Row& r : rows) {
    Frames(r.frame - at);
    at = r.frame;
    SCOPED_TRACE("frame " + std::to_string(r.frame));
    EXPECT_NEAR(hero->transform().localPosition().x, r.x, 1e-4);
    EXPECT_NEAR(capeSprite->color().a, r.alpha, 1e-4);
    EXPECT_EQ(shine->activeSelf(), r.shown);
  }
  EXPECT_EQ(a->stateTime(), 1);
}

TEST_F(AnimatorTest, EachPropertyWritesItsOwnTarget) {
  struct Case {
    const char* property;
    const char* keys;  // from t = 0 to t = 1; read at t = 0.5
    Vec3 position, scale;
    float rotationZ;
    Color color;
  };
  const Vec3 p0{0, 0, 0}, s1{1, 1, 1};
  const Color white{1, 1, 1, 1};
  const Case cases[] = {
      {"position.x", "[[0, 0], [1, 2]]", {1, 0, 0}, s1, 0, white},
      {"position.y", "[[0, 0], [1, 2]]", {0, 1, 0}, s1, 0, white},
      {"position.z", "[[0, 0], [1, 2]]", {0, 0, 1}, s1, 0, white},
      {"scale", "[[0, 1], [1, 3]]", p0, {2, 2, 2}, 0, white},
      {"scale.x", "[[0, 1], [1, 3]]", p0, {2, 1, 1}, 0, white},
      {"scale.y", "[[0, 1], [1, 3]]", p0, {1, 2, 1}, 0, white},
      {"scale.z", "[[0, 1], [1, 3]]", p0, {1, 1, 2}, 0, white},
      {"rotation.z", "[[0, 0], [1, 90]]", p0, s1, 45, white},
      {"color", "[[0, [0, 0, 0, 0]], [1, [1, 0.5, 0, 1]]]", p0, s1, 0, {0.5f, 0.25f, 0, 0.5f}},
      {"alpha", "[[0, 1], [1, 0]]", p0, s1, 0, {1, 1, 1, 0.5f}},
  };
  std::vector<GameObject*> objects;
  for (const Case& c : cases) {
    GameObject* o = Object(c.property);
    Add<SpriteRenderer>(o);
    Machine(o, std::string(R"({"clips": {"c": {"length": 1, "tracks": [{"property": ")") +
                   c.property + R"(", "keys": )" + c.keys +
                   R"(}]}}, "states": [{"name": "s", "clip": "c"}]})");
    objects.push_back(o);
  }
  Frames(31);
  for (size_t i = 0; i < objects.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.property);
    const Transform& t = objects[i]->transform();
    EXPECT_EQ(t.localPosition(), c.position);
    EXPECT_EQ(t.localScale(), c.scale);
    EXPECT_NEAR(t.localEulerAngles().z, c.rotationZ, 1e-4);
    EXPECT_EQ(objects[i]->GetComponent<SpriteRenderer>()->color(), c.color);
  }
}

TEST_F(AnimatorTest, EventsFireOncePerCrossingAndAgainOnEachLoop) {
  Animator* a = Hero(R"({
    "clips": {"pulse": {"length": 0.5, "loop": true, "events": [
      {"time": 0.25, "op": "Note", "arg": "mid"}, {"time": 0, "op": "Note", "arg": "start"}]}},
    "states": [{"name": "pulse", "clip": "pulse"}]})");
  Frames(1);
  EXPECT_EQ(Heard(), (Strings{"a:Note(start)"})) << "a time-0 event fires on the first frame";
  Frames(14);
  EXPECT_TRUE(Heard().empty());
  Frames(1);
  EXPECT_EQ(Heard(), (Strings{"a:Note(mid)"}));
  Frames(15);
  EXPECT_EQ(Heard(), (Strings{"a:Note(start)"})) << "frame 30 starts the second loop";
  Frames(30);
  EXPECT_EQ(Heard(), (Strings{"a:Note(mid)", "a:Note(start)"}));
  EXPECT_NEAR(a->stateTime(), 0, 1e-6);
}

TEST_F(AnimatorTest, AFrameSpanningSeveralLoopsFiresTheirEventsInOrder) {
  // One frame of 0.25 s over a 0.1 s loop crosses two and a half loops.
  Hero(R"({
    "clips": {"fast": {"length": 0.1, "loop": true, "events": [
      {"time": 0, "op": "Note", "arg": "a"}, {"time": 0.05, "op": "Note", "arg": "b"}]}},
    "states": [{"name": "fast", "clip": "fast"}]})");
  Frames(1);
  Heard();
  scene->clock().SetTimeScale(15);
  Frames(1);
  EXPECT_EQ(Heard(), (Strings{"a:Note(b)", "a:Note(a)", "a:Note(b)", "a:Note(a)", "a:Note(b)"}));
}

TEST_F(AnimatorTest, EventCallsEveryBehaviourThatHasTheOperationAndWarnsWhenNoneHas) {
  GameObject* hero = Object("Hero");
  Listener(hero, "first");
  Add<AnimBystander>(hero);
  Listener(hero, "second")->SetEnabled(false);
  Listener(Object("Child", hero), "child");
  Machine(hero, R"({
    "clips": {"c": {"length": 1, "events": [
      {"time": 0.1, "op": "Count", "arg": 3}, {"time": 0.2, "op": "Vanish"},
      {"time": 0.3, "op": "Count", "arg": 2.5}]}},
    "states": [{"name": "s", "clip": "c"}]})");
  Frames(7);
  EXPECT_EQ(Heard(), (Strings{"first:Count(3)", "second:Count(3)"}))
      << "every behaviour of the object, disabled ones too, none of its children";
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);

  Frames(6);
  EXPECT_EQ(log.Count("Animation event Vanish of clip c has no receiver on /Hero."), 1);
  Frames(6);
  EXPECT_TRUE(Heard().empty()) << "2.5 is no whole number for Count(int)";
  EXPECT_EQ(log.Count("Animation event Count of clip c has no receiver on /Hero."), 1);
}

TEST_F(AnimatorTest, AnEventThatHidesOrDestroysItsObjectEndsTheFrameOfItsMachine) {
  for (const char* op : {"HideSelf", "DestroySelf"}) {
    GameObject* hero = Object(op);
    Listener(hero, op);
    Machine(hero, std::string(R"({"clips": {"c": {"length": 1, "events": [
        {"time": 0.5, "op": ")") +
                      op + R"("}, {"time": 0.5, "op": "Ping"}]}},
      "states": [{"name": "s", "clip": "c"}]})");
  }
  Frames(31);
  EXPECT_EQ(Heard(), (Strings{"HideSelf:HideSelf()", "DestroySelf:DestroySelf()"}))
      << "no Ping after either";
  Frames(40);
  EXPECT_TRUE(Heard().empty());
  EXPECT_EQ(scene->System<AnimationSystem>().RunningCount(), 0);
}

TEST_F(AnimatorTest, HiddenMachineStandsStillAndStartsOverFromDefaultWhenShown) {
  Animator* a = Hero();
  Frames(1);
  a->SetTrigger("arm");
  Frames(5);
  a->SetTrigger("fire");
  a->SetTrigger("nothing");
  ASSERT_TRUE(a->IsInState("armed"));
  Heard();

  a->gameObject()->SetActive(false);
  a->SetTrigger("henshin");
  Frames(10);
  EXPECT_EQ(trace->Count("trigger"), 4) << "a trigger on a hidden machine is still traced";
  EXPECT_FALSE(a->IsTriggerPending("henshin"));
  EXPECT_FALSE(a->IsTriggerPending("fire")) << "hiding forgets pending triggers";
  EXPECT_TRUE(Heard().empty());

  a->gameObject()->SetActive(true);
  EXPECT_TRUE(a->IsInState("idle"));
  Frames(1);
  EXPECT_TRUE(a->IsInState("idle")) << "the fire set before hiding is gone";
  EXPECT_DOUBLE_EQ(a->stateTime(), 0);
  EXPECT_EQ(Heard(), (Strings{"a:Note(idle)"}));
  Frames(3);
  EXPECT_NEAR(a->stateTime(), 3 * kFrame, 1e-9);
}

TEST_F(AnimatorTest, TriggerSetWhileTheObjectIsBeingShownIsKept) {
  std::string text = kMachine;
  text.replace(text.find(R"("trigger": "arm")"), 16, R"("trigger": "go")");
  // On the first object the behaviour comes before the animator, so its "when enabled" call
  // sets the trigger before the machine's own.
  std::vector<Animator*> machines;
  for (const bool behaviourFirst : {true, false}) {
    GameObject* armor = Object(behaviourFirst ? "BehaviourFirst" : "AnimatorFirst", nullptr, false);
    AnimTriggerOnShow* shower = behaviourFirst ? Add<AnimTriggerOnShow>(armor) : nullptr;
    Animator* a = Machine(armor, text);
    if (!shower) shower = Add<AnimTriggerOnShow>(armor);
    shower->animator = Ref<Animator>(a);
    machines.push_back(a);
  }
  Frames(1);
  for (Animator* a : machines) a->gameObject()->SetActive(true);
  Frames(1);
  for (Animator* a : machines) EXPECT_TRUE(a->IsInState("armed")) << a->gameObject()->name();
}

TEST_F(AnimatorTest, MachinesStepInTheOrderTheyWereEnabledAndClonesStartFromDefault) {
  GameObject* late = Object("Late", nullptr, false);
  GameObject* early = Object("Early", nullptr, false);
  Listener(late, "late");
  Listener(early, "early");
  Machine(late);
  Machine(early);
  Frames(1);
  early->SetActive(true);
  late->SetActive(true);
  Frames(1);
  EXPECT_EQ(Heard(), (Strings{"early:Note(idle)", "late:Note(idle)"}));
  EXPECT_EQ(scene->System<AnimationSystem>().RunningCount(), 2);

  early->GetComponent<Animator>()->SetTrigger("arm");
  Frames(1);
  GameObject* copy = scene->Instantiate(*early, nullptr);
  auto* cloned = copy->GetComponent<Animator>();
  EXPECT_EQ(cloned->controller(), early->GetComponent<Animator>()->controller());
  EXPECT_TRUE(cloned->IsInState("idle"));
  Frames(1);
  EXPECT_EQ(Heard(), (Strings{"early:Note(idle)"})) << "the clone's own listener, from default";
}

TEST_F(AnimatorTest, PlaySwitchesStateAndUnknownStatesWarn) {
  Animator* a = Hero();
  Frames(3);
  a->Play("henshin");
  EXPECT_TRUE(a->IsInState("henshin"));
  Frames(1);
  EXPECT_DOUBLE_EQ(a->stateTime(), 0) << "the first frame of the played state";
  EXPECT_EQ(Heard(), (Strings{"a:Note(idle)", "a:Note(henshin-start)"}));

  a->Play("nowhere");
  EXPECT_TRUE(a->IsInState("henshin"));
  EXPECT_EQ(log.Count("Animation controller test has no state \"nowhere\" (played on /Hero)."), 1);

  Animator* bare = Add<Animator>(Object("Bare"));
  bare->SetTrigger("arm");
  bare->Play("idle");
  Frames(1);
  EXPECT_EQ(bare->currentState(), "");
  EXPECT_EQ(trace->Of("trigger").back()["object"], "/Bare");
}

}  // namespace
