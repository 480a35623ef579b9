// Scripted runs: the command language, targets, probes, calls, input through the event
// system, restarts against the same data folder, and errors that name the script line.
#include <gtest/gtest.h>

#include <sstream>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Storage/KeyValueStore.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {
enum class Shade { dark, light };
}  // namespace
template <>
struct eng::EnumNames<Shade> {
  static constexpr const char* names[] = {"dark", "light"};
};

namespace {
class Counter : public BehaviourOf<Counter> {
 public:
  static inline Ref<Counter> instance;
  int count = 0;
  std::string label;
  Ref<GameObject> partner;
  std::vector<Ref<GameObject>> list;
  void Awake() override {
    if (!instance) instance = this;
    count = Prefs() ? Prefs()->GetInt("count", 0) : 0;
  }
  void Add(int n) {
    count += n;
    if (Prefs()) Prefs()->SetInt("count", count);
  }
  void Label(std::string text, bool upper) { label = upper ? text + "!" : text; }
  void Bump() { Add(1); }
  // Richer arguments arrive as JSON literals; a result is dropped by the caller.
  Shade shade = Shade::dark;
  Color tint;
  std::vector<Ref<GameObject>> picked;
  int Paint(Shade s, Color c, std::vector<Ref<GameObject>> objects) {
    shade = s;
    tint = c;
    picked = std::move(objects);
    return 1;
  }
};
}  // namespace

RISEEYE_REGISTER(Counter) {
  type.Instance(&Counter::instance)
      .Field("count", &Counter::count)
      .Field("label", &Counter::label)
      .Field("partner", &Counter::partner)
      .Field("list", &Counter::list)
      .Operation("Add", &Counter::Add)
      .Operation("Label", &Counter::Label)
      .Operation("Bump", &Counter::Bump)
      .Field("shade", &Counter::shade)
      .Field("tint", &Counter::tint)
      .Field("picked", &Counter::picked)
      .Operation("Paint", &Counter::Paint);
}

class Script : public ::testing::Test {
 protected:
  Script() {
    dir.Write("Resources/index.json", R"({"version": 1, "resources": []})");
    dir.Write("Assets/Scenes/S.scene.json", R"({"objects": [
      {"name": "Hidden", "active": false, "components": [{"type": "Counter"}]},
      {"name": "Box", "components": [{"type": "Counter", "partner": "/Other/Deep",
                                      "list": ["/Box", "/Other"]}]},
      {"name": "Other", "children": [{"name": "Deep"}]}
    ]})");
    SessionOptions o;
    o.scene = dir.path() / "Assets/Scenes/S.scene.json";
    o.resources = dir.path() / "Resources";
    o.dataDir = dir.path() / "data";
    std::string error;
    EXPECT_TRUE(session.Start(o, &error)) << error;
  }
  ~Script() override { Counter::instance.reset(); }

  bool Run(const std::string& text) {
    std::istringstream in(text);
    ScriptRunner runner(session);
    error.clear();
    return runner.Run(in, "s.txt", &error);
  }
  std::vector<nlohmann::json> Probes() { return trace.Of("probe"); }

  test::TempDir dir;
  test::TraceCapture trace;
  HeadlessSession session;
  std::string error;
};

TEST_F(Script, TargetsProbesAndCalls) {
  ASSERT_TRUE(Run(R"(# comment
    echo "two words"
    call /Box Counter.Add 2
    call #Box Counter.Label "a b" true
    get @Counter Counter.count
    get @Counter.partner GameObject.name
    get @Counter.list[1] GameObject.activeInHierarchy
    get #Hidden GameObject.activeInHierarchy
    get /Box Counter.label
    frames 3
    wait 0.5
    get /Box Transform.localPosition
  )")) << error;
  auto p = Probes();
  ASSERT_EQ(p.size(), 6u);
  EXPECT_EQ(p[0]["value"], 2);
  EXPECT_EQ(p[0]["object"], "/Box") << "@Class is the class's instance";
  EXPECT_EQ(p[1]["value"], "Deep");
  EXPECT_EQ(p[2]["value"], true);
  EXPECT_EQ(p[3]["value"], false);
  EXPECT_EQ(p[4]["value"], "a b!");
  EXPECT_EQ(p[5]["frame"], 3 + 30);
  ASSERT_EQ(trace.Count("mark"), 1);
  EXPECT_EQ(trace.Of("mark")[0]["text"], "two words");
}

TEST_F(Script, RestartKeepsTheDataFolder) {
  ASSERT_TRUE(Run("call /Box Counter.Add 5\nrestart\nget /Box Counter.count\n")) << error;
  ASSERT_EQ(Probes().size(), 1u);
  EXPECT_EQ(Probes()[0]["value"], 5) << "the store was saved at teardown and read again";
  ASSERT_EQ(trace.Count("file"), 2) << "saved at teardown, read back at the new start";
  EXPECT_EQ(trace.Of("file")[0]["op"], "write");
  EXPECT_EQ(trace.Of("file")[1]["op"], "read");
}

TEST_F(Script, OperationArgumentsOfEveryFieldTypeAsJsonLiterals) {
  ASSERT_TRUE(Run("call /Box Counter.Paint 1 [0.5,0.25,1,1] [\"/Other/Deep\",\"/Box\"]\n"
                  "get /Box Counter.shade\nget /Box Counter.tint\nget /Box Counter.picked\n"))
      << error;
  auto p = Probes();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0]["value"], "light");
  EXPECT_EQ(p[1]["value"], nlohmann::json({0.5, 0.25, 1, 1}));
  EXPECT_EQ(p[2]["value"], nlohmann::json({"/Other/Deep", "/Box"}));
}

TEST_F(Script, CommandsThatCannotRunNameTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"frames 1\nfly", "s.txt:2: unknown command fly"},
      // A line's own words are quoted with their control bytes and invalid UTF-8 shown.
      {"\x1B[2J\x80" "fly", "s.txt:1: unknown command \\x1B[2J\\x80fly"},
      {"toggle /Box \x07", "toggle takes on or off, not \\x07"},
      {"get /Nope GameObject.name", "no object /Nope"},
      {"get /Box Counter.nope", "Counter has no field nope"},
      {"call /Box Counter.Add x", "argument 1 must be a whole number"},
      {"call /Box Counter.Add 1.5", "argument 1 must be a whole number"},
      {"call /Box Counter.Add", "Counter has no operation Add taking 0 arguments"},
      // A number is checked against its parameter's type before it is converted.
      {"call /Box Counter.Add 2147483648", "argument 1 must be a whole number from -2147483648 to 2147483647"},
      {"call /Box Counter.Add 4294967297", "argument 1 must be a whole number from -2147483648"},
      {"call /Box Counter.Add 1e400", "argument 1 must be a whole number"},
      {"call /Box Counter.Paint 1e12 [0,0,0,1] []", "argument 1 must be a member from 0 to 1"},
      {"call /Box Counter.Paint -1 [0,0,0,1] []", "argument 1 must be a member from 0 to 1"},
      {"call /Box Counter.Paint 1 [0,0,1] []", "argument 2 must be a JSON value (expected a list of 4 numbers)"},
      {"call /Box Counter.Paint 1 [0,0,0,1e39] []", "argument 2 must be a JSON value"},
      {"call /Box Counter.Paint 1 [0,0,0,1] [\"/Nope\"]", "(no object /Nope in the scene)"},
      {"call /Box Nope.Add 1", "no Nope on /Box"},
      {"call @Nope.x Counter.Add 1", "unknown class Nope"},
      {"get @Counter.list[7] GameObject.name", "Counter.list has no entry 7"},
      {"wait -1", "wait takes seconds"},
      {"echo \"open", "a quoted argument is not closed"},
      {"toggle /Box maybe", "toggle takes on or off"},
      {"toggle /Box on", "no Toggle on /Box"},
      // A typo in a count cannot run for ever, nor convert out of range.
      {"frames 2147483648", "frames takes a whole number from 0 to 5184000"},
      {"frames 1e400", "frames takes a whole number"},
      {"wait 86401", "wait takes seconds from 0 to 86400"},
      {"timescale -1", "timescale takes a number from 0 to 100"},
      {"set /Box Counter.count x", "set takes a JSON value, not x"},
      {"set /Box Counter.count 1.5", "Counter.count: expected a whole number"},
      {"set /Box Counter.nope 1", "Counter has no field nope"},
      {"destroy /Nope", "no object /Nope"},
      {"touch 10", "usage: touch X Y [FINGER]"},
      // Each command takes its own counts of arguments, some with gaps or no end.
      {"lift 1 2", "usage: lift [FINGER [X Y]]"},
      {"release now", "usage: release"},
      {"call /Box", "usage: call TARGET Class.Operation [ARG ...]"},
      {"get /Box Counter.count now", "usage: get TARGET Class.field"},
      {"lift 12", "a finger is a number from 0 to 9, not 12"},
      {"touch 1e39 0", "touch takes a screen position"},
      {"background maybe", "background takes on or off"},
  };
  for (const auto& [script, expect] : cases) {
    EXPECT_FALSE(Run(script)) << script;
    EXPECT_NE(error.find(expect), std::string::npos) << script << " -> " << error;
    EXPECT_EQ(error.rfind("s.txt:", 0), 0u) << error;
  }
}

TEST(ScriptArguments, QuotesAndEscapes) {
  std::vector<std::string> out;
  std::string error;
  ASSERT_TRUE(ScriptReader::SplitWords(R"(say "a \"b\" c" d  "")", out, &error));
  EXPECT_EQ(out, (std::vector<std::string>{"say", "a \"b\" c", "d", ""}));
}

namespace {
// A scene with a button, a toggle and a slider under a canvas, and a collider in the world.
class ScriptInput : public Script {};
}  // namespace

TEST_F(ScriptInput, PressReleaseClickToggleAndSlideGoThroughTheEventSystem) {
  dir.Write("Assets/Scenes/S.scene.json", R"({"objects": [
    {"name": "Camera", "components": [{"type": "Camera"}, {"type": "Physics2DRaycaster"}]},
    {"name": "Box", "components": [{"type": "Counter"}, {"type": "BoxCollider2D"},
      {"type": "PressEvents", "onPressBegin": [{"target": "/Box", "class": "Counter", "op": "Bump"}]}]},
    {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [
      {"name": "Button", "components": [{"type": "Image"}, {"type": "Button",
        "onClick": [{"target": "/Box", "class": "Counter", "op": "Add", "arg": 10}]}]},
      {"name": "Toggle", "components": [{"type": "Toggle"}]},
      {"name": "Slider", "components": [{"type": "Slider", "minValue": 0, "maxValue": 1}]}
    ]}
  ]})");
  ASSERT_TRUE(Run(R"(restart
    press /Box
    release
    click /Canvas/Button
    toggle /Canvas/Toggle on
    slide /Canvas/Slider 0.25
    get /Box Counter.count
    get /Canvas/Toggle Toggle.isOn
    get /Canvas/Slider Slider.value
  )")) << error;
  auto p = Probes();
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ(p[0]["value"], 11) << "press begin on the collider, then the button's click";
  EXPECT_EQ(p[1]["value"], true);
  EXPECT_FLOAT_EQ(p[2]["value"].get<float>(), 0.25f);
}

TEST_F(Script, SetDestroyAndTimeScaleReachWhatCallsCannot) {
  ASSERT_TRUE(Run(R"(set /Box Counter.count 41
    call /Box Counter.Bump
    set /Box Counter.partner "\"/Other\""
    set /Box Counter.tint [1,0.5,0,1]
    get /Box Counter.count
    get @Counter.partner GameObject.name
    get /Box Counter.tint
  )")) << error;
  auto p = Probes();
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(p[0]["value"], 42);
  EXPECT_EQ(p[1]["value"], "Other");
  EXPECT_EQ(p[2]["value"], nlohmann::json({1, 0.5, 0, 1}));

  EXPECT_FALSE(Run("set /Box Counter.count 2.5")) << "a value that does not fit is refused";
  ASSERT_TRUE(Run("get /Box Counter.count")) << error;
  EXPECT_EQ(Probes().back()["value"], 42) << "and leaves the field as it was";

  ASSERT_TRUE(Run("destroy /Other\nframes 1")) << error;
  EXPECT_FALSE(Run("get /Other GameObject.name"));
  EXPECT_NE(error.find("no object /Other"), std::string::npos) << error;
}

// Game time that stands still, or creeps by less than the 1 µs the time rule allows, would
// hold a wait for ever (at 1e-300 for longer than the universe): such frames count with
// their own step instead.
TEST_F(Script, AWaitWhileGameTimeStandsStillOrCreepsCountsTheFramesOwnTime) {
  for (const char* scale : {"0", "1e-300", "1e-9", "0.00005"}) {
    SCOPED_TRACE(scale);
    ASSERT_TRUE(Run("restart")) << error;
    trace.events.clear();
    ASSERT_TRUE(Run(std::string("timescale ") + scale + R"(
      wait 0.5
      get /Box Counter.count
      timescale 2
      wait 1
      get /Box Counter.count
    )")) << error;
    auto p = Probes();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0]["frame"], 30) << "30 frames at 1/60 s, though game time stood still";
    EXPECT_NEAR(p[0]["t"].get<double>(), 0.0, 1e-4) << "game time crept at most";
    EXPECT_EQ(p[1]["frame"], 60) << "one second of game time at double speed";
    EXPECT_NEAR(p[1]["t"].get<double>(), 1.0, 1e-4);
  }
}

TEST_F(Script, AScriptPlayedFrameByFrameKeepsTheFixedStepWhateverThePlatformMeasures) {
  const std::string text = "wait 0.5\ncall /Box Counter.Add 3\nframes 2\nget /Box Counter.count\n";
  ASSERT_TRUE(Run(text)) << error;
  const nlohmann::json ran = Probes().back();

  ASSERT_TRUE(Run("restart")) << error;
  trace.events.clear();
  std::istringstream in(text);
  ScriptRunner runner(session);
  runner.Play(in, "s.txt");
  session.AttachScript(&runner);
  int steps = 0;
  while (!runner.done() && steps < 1000) {
    session.Step(0.25);  // a slow window's measured delta: ignored while the script plays
    ++steps;
  }
  session.AttachScript(nullptr);
  ASSERT_FALSE(runner.failed()) << runner.error();
  const nlohmann::json played = Probes().back();
  EXPECT_EQ(played["frame"], ran["frame"]);
  EXPECT_EQ(played["t"], ran["t"]);
  EXPECT_EQ(played["value"], 3 + ran["value"].get<int>()) << "the store kept the first run's count";
  EXPECT_EQ(steps, 33) << "30 frames of waiting, 2 frames, and the step that finds the end";
}

TEST_F(Script, InTheBackgroundNoFrameRunsAndTheStoreSaves) {
  ASSERT_TRUE(Run(R"(call /Box Counter.Add 7
    background on
    wait 1
    get /Box Counter.count
    background off
    frames 1
    get /Box Counter.count
  )")) << error;
  auto p = Probes();
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0]["frame"], 0) << "the clock stood still for the whole second";
  EXPECT_EQ(p[1]["frame"], 1);
  const auto app = trace.Of("app");
  ASSERT_EQ(app.size(), 2u);
  EXPECT_EQ(app[0]["state"], "background");
  EXPECT_EQ(app[1]["state"], "foreground");
  ASSERT_GE(trace.Count("file"), 1);
  EXPECT_EQ(trace.Of("file")[0]["op"], "write") << "saved on the way into the background";
  EXPECT_EQ(trace.Of("file")[0]["frame"], 0);
}
