// Controller files under a temporary assets folder: loading, caching, the scene field, and one
// clear message per bad file naming the file and the key. Also controllers built in code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Engine/Anim/Animator.h"
#include "Engine/Anim/AnimatorControllerFile.h"
#include "Engine/Core/Log.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Session/EngineTypes.h"

using namespace eng;

namespace {
namespace fs = std::filesystem;

constexpr const char* kKaelo = R"({
  // Comments are allowed.
  "clips": {
    "idle": {"length": 1.0, "loop": true},
    "henshin": {
      "length": 1.0,
      "tracks": [{"path": "", "property": "alpha", "keys": [[0, 0], [0.25, 1]]},
                 {"path": "Cape", "property": "color", "keys": [[0, [1, 0, 0, 1]]]},
                 {"path": "Shine", "property": "shown", "keys": [[0, false], [0.5, true]]}],
      "events": [{"time": 0.5, "op": "SetHenshinFalse"}, {"time": 0.1, "op": "ChangeChar"},
                 {"time": 0.2, "op": "Shake", "arg": 0.05}]
    }
  },
  "states": [{"name": "idle", "clip": "idle"}, {"name": "henshin", "clip": "henshin"}],
  "default": "idle",
  "transitions": [{"from": "any", "to": "henshin", "trigger": "henshin"},
                  {"from": "henshin", "to": "idle", "onEnd": true}]
})";

class AnimatorControllerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    root_ = fs::temp_directory_path() /
            ("riseeye-anim-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::create_directories(root_ / "Animations");
    previous_ = AssetsRoot();
    SetAssetsRoot(root_);
  }
  void TearDown() override {
    SetAssetsRoot(previous_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void Put(const std::string& name, const std::string& text) {
    std::ofstream(root_ / "Animations" / (name + ".json"), std::ios::binary) << text;
  }
  std::string FileOf(const std::string& name) const {
    return (root_ / "Animations" / (name + ".json")).string();
  }

  fs::path root_, previous_;
};

TEST_F(AnimatorControllerFile, GoodFileLoadsAsWrittenAndOnce) {
  Put("Kaelo", kKaelo);
  std::string error;
  AnimatorControllerPtr c = LoadAnimatorController("Kaelo", &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->name(), "Kaelo");
  ASSERT_EQ(c->states().size(), 2u);
  EXPECT_EQ(c->states()[static_cast<size_t>(c->defaultState())].name, "idle");
  const AnimationClip& henshin = c->clips()[static_cast<size_t>(c->states()[1].clip)];
  EXPECT_EQ(henshin.name, "henshin");
  EXPECT_FALSE(henshin.loop);
  ASSERT_EQ(henshin.tracks.size(), 3u);
  EXPECT_EQ(henshin.tracks[1].path, "Cape");
  EXPECT_EQ(henshin.tracks[1].property, AnimProperty::Color);
  EXPECT_EQ(henshin.tracks[1].keys[0].value, (std::array<float, 4>{1, 0, 0, 1}));
  EXPECT_EQ(henshin.tracks[2].keys[1].value[0], 1);
  ASSERT_EQ(henshin.events.size(), 3u);
  EXPECT_EQ(henshin.events[0].operation, "ChangeChar") << "events are kept in time order";
  EXPECT_EQ(henshin.events[1].argument, Value(0.05));
  EXPECT_EQ(c->states()[1].onEndState, 0);

  Put("Kaelo", "changed on disk");
  EXPECT_EQ(LoadAnimatorController("Kaelo", &error), c) << "served from the cache";
}

TEST_F(AnimatorControllerFile, BadFilesGiveOneMessageNamingFileAndKey) {
  // Each case edits one spot of the good file.
  struct Case {
    std::string from, to, message;
  };
  const std::vector<Case> cases = {
      {"{\n  // Comments", "{ ,", "(file): not valid JSON"},
      {R"("default": "idle")", R"("default": "idel")", R"(default: unknown state "idel")"},
      {R"("default": "idle")", R"("defualt": "idle")", "defualt: unknown key"},
      {R"("length": 1.0, "loop": true)", R"("length": "1", "loop": true)",
       "clips.idle.length: expected a number"},
      {R"("length": 1.0, "loop": true)", R"("length": 0, "loop": true)",
       "clips.idle.length: must be a number of seconds, at least 0.001"},
      {"[[0, 0], [0.25, 1]]", "[[0, 0], [0.25, -1e39]]",
       "clips.henshin.tracks[0].keys[1]: values must be finite and fit a 32-bit float"},
      {R"("loop": true)", R"("loop": 1)", "clips.idle.loop: expected true or false"},
      {R"("property": "alpha")", R"("property": "alpah")",
       "clips.henshin.tracks[0].property: unknown property \"alpah\" (one of " + PropertyNames() +
           ")"},
      {"[[0, 0], [0.25, 1]]", "[[0.5, 0], [0.25, 1]]",
       "clips.henshin.tracks[0].keys[1]: keys must be in time order"},
      {"[[0, 0], [0.25, 1]]", "[[0, 0], [1.5, 1]]",
       "clips.henshin.tracks[0].keys[1]: time must be between 0 and the clip's length 1"},
      {"[[0, 0], [0.25, 1]]", "[[0, 0], [0.25, \"1\"]]",
       "clips.henshin.tracks[0].keys[1][1]: expected a number"},
      {"[[0, 0], [0.25, 1]]", "[]", "clips.henshin.tracks[0].keys: a track needs at least one key"},
      {"[[0, [1, 0, 0, 1]]]", "[[0, [1, 0, 0]]]",
       "clips.henshin.tracks[1].keys[0][1]: expected [r, g, b, a]"},
      {"[0.5, true]", "[0.5, 1]", "clips.henshin.tracks[2].keys[1][1]: expected true or false"},
      {R"("path": "Cape")", R"("path": "/Cape")",
       "clips.henshin.tracks[1].path: a track path is relative to the animator's object: no "
       "leading /"},
      {R"({"time": 0.5, "op": "SetHenshinFalse"})", R"({"time": 2, "op": "SetHenshinFalse"})",
       "clips.henshin.events[0].time: time must be between 0 and the clip's length 1"},
      {R"({"time": 0.5, "op": "SetHenshinFalse"})", R"({"time": 0.5})",
       "clips.henshin.events[0].op: missing"},
      {R"("arg": 0.05)", R"("arg": [0.05])",
       "clips.henshin.events[2].arg: expected a number, true/false or text"},
      {R"({"name": "henshin", "clip": "henshin"})", R"({"name": "henshin", "clip": "henshn"})",
       R"(states[1].clip: unknown clip "henshn")"},
      {R"({"name": "henshin", "clip": "henshin"})", R"({"name": "idle", "clip": "henshin"})",
       R"(states[1].name: two states named "idle")"},
      {R"({"name": "henshin", "clip": "henshin"})", R"({"name": "any", "clip": "henshin"})",
       R"(states[1].name: "any" stands for every state)"},
      {R"("to": "henshin")", R"("to": "henshn")", R"(transitions[0].to: unknown state "henshn")"},
      {R"("from": "henshin")", R"("from": "hen")", R"(transitions[1].from: unknown state "hen")"},
      {R"("onEnd": true)", R"("onEnd": true, "trigger": "x")",
       R"(transitions[1]: a transition has either a "trigger" or "onEnd": true)"},
      {R"(, "trigger": "henshin")", "",
       R"(transitions[0]: a transition has either a "trigger" or "onEnd": true)"},
      {R"({"from": "henshin", "to": "idle", "onEnd": true})",
       R"({"from": "idle", "to": "henshin", "onEnd": true})",
       R"(transitions[1].onEnd: state "idle" plays a looping clip, which never ends)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::string text = kKaelo;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    const std::string name = "Bad" + std::to_string(++n);
    Put(name, text);
    std::string error;
    EXPECT_FALSE(LoadAnimatorController(name, &error));
    EXPECT_EQ(error, FileOf(name) + ": " + c.message);
  }
}

TEST_F(AnimatorControllerFile, NamesThatLeaveTheFolderAndMissingFilesAreRefused) {
  fs::create_directories(root_ / "Secret");
  std::ofstream(root_ / "Secret" / "x.json") << kKaelo;
  for (const std::string name : {"../Secret/x", "/etc/passwd", "", "a\\b"}) {
    std::string error;
    EXPECT_FALSE(LoadAnimatorController(name, &error));
    EXPECT_EQ(error,
              "animation controller name \"" + name + "\" must be a path inside Animations/");
  }
  std::string error;
  EXPECT_FALSE(LoadAnimatorController("Nobody", &error));
  EXPECT_EQ(error, FileOf("Nobody") + ": no such file");

  LogCapture log;
  EXPECT_FALSE(LoadAnimatorController("Nobody", nullptr));
  EXPECT_EQ(log.Count(FileOf("Nobody") + ": no such file"), 1) << "logged when not asked for";
}

// Enough of a scene loader to read one field.
class OneFieldContext : public LoadContext {
 public:
  void Error(const std::string& message) override { errors.push_back(message); }
  void Defer(std::function<void(LoadContext&)> fixup) override { fixup(*this); }
  GameObject* ResolveObject(std::string_view) override { return nullptr; }
  GameObject* ResolveTemplate(std::string_view) override { return nullptr; }
  std::string TypeNameOf(const std::type_info&) const override { return "component"; }
  std::vector<std::string> errors;
};

TEST_F(AnimatorControllerFile, AnimatorControllerFieldReadsTheFileByName) {
  Put("Kaelo", kKaelo);
  RegisterEngineTypes();
  const TypeInfo* type = TypeRegistry::Get().Find("Animator");
  ASSERT_NE(type, nullptr);
  const FieldInfo* field = type->FindField("controller");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(type->HasOperation("SetTrigger"));

  Animator animator;
  OneFieldContext ctx;
  ASSERT_TRUE(field->load(animator, "Kaelo", ctx));
  ASSERT_TRUE(animator.controller());
  EXPECT_EQ(field->probe(animator), "Kaelo");
  EXPECT_TRUE(animator.IsInState("idle"));

  EXPECT_FALSE(field->load(animator, "Nobody", ctx));
  EXPECT_FALSE(field->load(animator, 3, ctx));
  ASSERT_EQ(ctx.errors.size(), 2u);
  EXPECT_EQ(ctx.errors[0], FileOf("Nobody") + ": no such file");
  EXPECT_EQ(ctx.errors[1], "expected the name of an animation controller, or null");
  EXPECT_TRUE(field->load(animator, nullptr, ctx));
  EXPECT_FALSE(animator.controller());
}

TEST(AnimatorControllerCode, BuiltInCodeWithTheSameChecks) {
  AnimatorControllerDesc desc;
  desc.name = "Blink";
  AnimationClip blink;
  blink.name = "blink";
  blink.length = 0.5;
  blink.loop = true;
  blink.tracks.push_back({"Eye", AnimProperty::Shown, {{0, {1}}, {0.25, {0}}}});
  blink.events.push_back({0.25, "Close", {}});
  desc.clips.push_back(blink);
  desc.states.push_back({"blink", "blink"});
  std::string error;
  AnimatorControllerPtr c = BuildAnimatorController(desc, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->FindState("blink"), 0);

  desc.transitions.push_back({"blink", "wink", "w"});
  EXPECT_FALSE(BuildAnimatorController(desc, &error));
  EXPECT_EQ(error, R"(animation controller "Blink": transitions[0].to: unknown state "wink")");
}

}  // namespace
