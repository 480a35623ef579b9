// The lifecycle calls and the fixed order of the work inside one frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
std::vector<std::string>* g_calls = nullptr;
void Note(const std::string& s) {
  if (g_calls) g_calls->push_back(s);
}

class Recorder : public BehaviourOf<Recorder> {
 public:
  std::string tag = "r";
  void Awake() override { Note(tag + ".awake"); }
  void OnEnable() override { Note(tag + ".enable"); }
  void Start() override { Note(tag + ".start"); }
  void Update() override { Note(tag + ".update"); }
  void OnDisable() override { Note(tag + ".disable"); }
  void OnDestroy() override { Note(tag + ".destroy"); }
  void OnTeardown() override { Note(tag + ".teardown"); }
  void Delayed() { Note(tag + ".invoke"); }
};

Routine Step(std::string tag) {
  for (;;) {
    co_await NextFrame();
    Note(tag + ".routine");
  }
}
}  // namespace

RISEEYE_REGISTER(Recorder) { type.Operation("Delayed", &Recorder::Delayed); }

class Lifecycle : public test::SceneFixture {
 protected:
  Lifecycle() { g_calls = &calls; }
  ~Lifecycle() override { g_calls = nullptr; }
  Recorder* Make(const std::string& tag, GameObject* object) {
    auto* r = object->AddComponent<Recorder>();
    r->tag = tag;
    return r;
  }
  std::vector<std::string> calls;
};

TEST_F(Lifecycle, CallsComeInTheStatedOrder) {
  GameObject* o = Object("O");
  Make("a", o);
  Play();
  EXPECT_EQ(calls, (std::vector<std::string>{"a.awake", "a.enable"}));
  calls.clear();
  Frames(2);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.start", "a.update", "a.update"}));
  calls.clear();
  o->SetActive(false);
  Frames(1);
  o->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.disable", "a.enable"}));
  calls.clear();
  scene->Destroy(o);
  EXPECT_TRUE(calls.empty()) << "destruction waits for the end of the frame";
  Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.disable", "a.destroy"}));
}

TEST_F(Lifecycle, ObjectLoadedHiddenIsCreatedAtItsFirstShowing) {
  GameObject* o = Object("Hidden", nullptr, false);
  Make("h", o);
  Frames(3);
  EXPECT_TRUE(calls.empty());
  o->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"h.awake", "h.enable"}));
  calls.clear();
  Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"h.start", "h.update"}));
}

TEST_F(Lifecycle, DisabledBehaviourIsCreatedButNotEnabled) {
  GameObject* o = Object("O", nullptr, false);
  Recorder* r = Make("d", o);
  r->SetEnabled(false);
  Play();
  o->SetActive(true);
  EXPECT_EQ(calls, (std::vector<std::string>{"d.awake"}));
  Frames(1);
  EXPECT_EQ(calls.size(), 1u);
  r->SetEnabled(true);
  Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"d.awake", "d.enable", "d.start", "d.update"}));
  ASSERT_EQ(trace->Count("enabled"), 2);
  EXPECT_EQ(trace->Of("enabled")[1]["component"], "Recorder");
  EXPECT_EQ(trace->Of("enabled")[1]["value"], true);
}

TEST_F(Lifecycle, WorkInsideOneFrameFollowsTheFixedOrder) {
  GameObject* o = Object("O");
  Recorder* r = Make("a", o);
  auto* sprite = o->AddComponent<SpriteRenderer>();
  Frames(1);
  r->StartCoroutine(Step("a"));
  r->Invoke("Delayed", 0);
  FadeAlpha(*sprite, 0, 1.0 / 60.0, [] { Note("tween.done"); });
  calls.clear();
  Frames(1);
  EXPECT_EQ(calls, (std::vector<std::string>{"a.update", "a.invoke", "a.routine", "tween.done"}));
}

TEST_F(Lifecycle, TeardownRunsForEveryCreatedBehaviour) {
  Make("a", Object("A"));
  Make("b", Object("B", nullptr, false));
  Frames(1);
  calls.clear();
  scene->Teardown();
  EXPECT_EQ(calls.front(), "a.teardown");
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "b.teardown"), 0) << "never created";
  EXPECT_NE(std::find(calls.begin(), calls.end(), "a.destroy"), calls.end());
}

TEST_F(Lifecycle, GameTimeFollowsTheScaleAndUnscaledTimeDoesNot) {
  Frames(60);
  EXPECT_NEAR(scene->clock().time(), 1.0, 1e-9);
  scene->clock().SetTimeScale(0.5);
  Frames(60);
  EXPECT_NEAR(scene->clock().time(), 1.5, 1e-9);
  EXPECT_NEAR(scene->clock().unscaledTime(), 2.0, 1e-9);
  EXPECT_EQ(scene->clock().frame(), 120);
}
