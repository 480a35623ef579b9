// The device in the default scene, run headless with the generated resources: the demo's
// device part steps through the base forms, picks a ring form, puts the armor on and off
// and puts the device away, each at the times the device's rules give.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Assets/Scripts/Device/Character.h"
#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Core/Transform.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {
constexpr double kFrame = 1.0 / 60;
constexpr double kEps = 1e-6;
const std::string kFigures = "/World/Device/CharPos/";

// Log lines with the scene time they were written at.
class TimedLog : public LogSink {
 public:
  TimedLog() { Log::AddSink(this); }
  ~TimedLog() override { Log::RemoveSink(this); }
  void OnLog(LogLevel level, std::string_view message, const GameObject*) override {
    const Scene* scene = Scene::Current();
    lines.push_back({level, std::string(message), scene ? scene->clock().time() : 0});
  }
  struct Line {
    LogLevel level;
    std::string message;
    double t;
  };
  std::vector<Line> lines;
};

bool StartDefaultScene(HeadlessSession& session, const test::TempDir& data, std::string* error) {
  SessionOptions options;
  options.scene = RISEEYE_SOURCE_DIR "/Assets/Scenes/Main.scene.json";
  options.resources = RISEEYE_RESOURCE_DIR;
  options.dataDir = data.path();
  return session.Start(options, error);
}

class DeviceScene : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(StartDefaultScene(session, data, &error)) << error;
    std::ifstream script(RISEEYE_SOURCE_DIR "/Assets/Scenes/demo/Device.txt");
    ASSERT_TRUE(script) << "no device demo";
    ScriptRunner runner(session);
    ASSERT_TRUE(runner.Run(script, "Device.txt", &error)) << error;
  }

  // When the demo's `echo` of that text ran.
  double Mark(const std::string& text) const {
    for (const auto& e : trace.Of("mark"))
      if (e["text"] == text) return e["t"];
    ADD_FAILURE() << "no mark \"" << text << "\"";
    return -1;
  }
  // The times of the log lines of the button's presses ("short" or "long"), in order.
  std::vector<double> Presses(const std::string& kind) const {
    std::vector<double> out;
    for (const auto& line : log.lines)
      if (line.message == kind) out.push_back(line.t);
    return out;
  }
  // The times of the events of that kind whose `field` holds `value`.
  std::vector<double> Times(std::string_view ev, const char* field,
                            const std::string& value) const {
    std::vector<double> out;
    for (const auto& e : trace.Of(ev))
      if (e.contains(field) && e[field] == value) out.push_back(e["t"]);
    return out;
  }
  // The first event time of that kind and value at or after `from`, or -1.
  double FirstAfter(std::string_view ev, const char* field, const std::string& value,
                    double from) const {
    for (double t : Times(ev, field, value))
      if (t >= from - kEps) return t;
    return -1;
  }
  std::vector<nlohmann::json> Probes(const std::string& field) const {
    std::vector<nlohmann::json> out;
    for (const auto& e : trace.Of("probe"))
      if (e["field"] == field) out.push_back(e["value"]);
    return out;
  }
  bool Shown(const std::string& object, bool shown, double at) const {
    for (const auto& e : trace.Of("active"))
      if (e["object"] == object && e["value"] == shown &&
          std::abs(e["t"].get<double>() - at) < kEps)
        return true;
    return false;
  }

  test::TempDir data;
  TimedLog log;
  test::TraceCapture trace;
  HeadlessSession session;
};

nlohmann::json Json(const Color& c) { return {c.r, c.g, c.b, c.a}; }

testing::AssertionResult SameColour(const nlohmann::json& probe, const Color& expected) {
  const nlohmann::json e = Json(expected);
  for (size_t i = 0; i < 4; ++i)
    if (std::abs(probe[i].get<double>() - e[i].get<double>()) > 1e-6)
      return testing::AssertionFailure() << probe.dump() << " is not " << e.dump();
  return testing::AssertionSuccess();
}
}  // namespace

TEST_F(DeviceScene, ShortPressesCycleTheBaseFormsWithTheirSoundsLightsAndFigures) {
  const std::vector<double> presses = Presses("short");
  ASSERT_GE(presses.size(), 4u);
  const LightEyeAnimator* lens = LightEyeAnimator::instance.get();
  ASSERT_NE(lens, nullptr);
  struct Step {
    const char* key;
    const char* figure;
    Color light;
  };
  const Step cycle[] = {{"Kaelo", "Kaelo", lens->qing},
                        {"Kaelored", "KaeloRed", lens->orange},
                        {"Kaeloblue", "KaeloBlue", lens->blue},
                        {"Kaelo", "Kaelo", lens->qing}};
  const std::vector<nlohmann::json> keys = Probes("VessaRiseEye.Trans");
  const std::vector<nlohmann::json> lights = Probes("Material._GradientColorA");
  ASSERT_EQ(lights.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(cycle[i].key);
    const double pressed = presses[i];
    EXPECT_NEAR(FirstAfter("sound", "clip", "Audio/Trans/" + std::string(cycle[i].key), pressed),
                pressed, kEps);
    EXPECT_TRUE(SameColour(lights[i], cycle[i].light));
    const std::string figure = kFigures + cycle[i].figure + "(Clone)";
    EXPECT_NEAR(FirstAfter("spawn", "object", figure, pressed), pressed + 0.5, kEps);
    EXPECT_EQ(keys[i], cycle[i].key);
  }
  // Plain mode: the base form gets its long entrance, the other forms bring themselves in.
  EXPECT_EQ(Times("trigger", "name", "henshin").size(), 3u);
  EXPECT_TRUE(Times("trigger", "name", "fast").empty());
  // Each figure takes the previous one's place a quarter second after its cross-fade begins.
  EXPECT_FALSE(Times("destroy", "object", kFigures + "KaeloRed(Clone)").empty());
  for (const auto& line : log.lines) EXPECT_NE(line.level, LogLevel::Error) << line.message;
}

TEST_F(DeviceScene, ARingChoiceArmsAfterItsLeadInAndTransformsOnTheNextPress) {
  const double touched = Mark("touch: icon 1") + kFrame;
  EXPECT_NEAR(FirstAfter("sound", "clip", "Audio/Touch/TouchKaeloPelioRise", touched),
              touched + 0.1, kEps);
  const double armed = FirstAfter("sound", "clip", "Audio/wait/wait1", touched);
  EXPECT_GE(armed, touched + 0.1 + 2.26 - kEps);
  EXPECT_LT(armed, touched + 0.1 + 2.26 + kFrame);
  EXPECT_TRUE(Shown("/World/Device/Huan", false, armed)) << "the lead-in's end closes the ring";
  EXPECT_TRUE(Shown("/World/Device/WaitBg", true, armed));
  EXPECT_EQ(Probes("VessaRiseEye.isReadyHenshin").at(0), true);

  const double pressed = Presses("short").at(4);
  EXPECT_NEAR(FirstAfter("sound", "clip", "Audio/Trans/KaeloPelioRise", pressed), pressed, kEps);
  EXPECT_TRUE(Shown("/World/Device/WaitBg", false, pressed));
  EXPECT_TRUE(Shown("/World/Device/HenshinBg", true, pressed));
  EXPECT_NEAR(FirstAfter("spawn", "object", kFigures + "KaeloPelioRise(Clone)", pressed),
              pressed + 0.5, kEps);
  EXPECT_EQ(Probes("VessaRiseEye.Trans").at(4), "KaeloPelioRise");
  EXPECT_LT(FirstAfter("sound", "clip", "Audio/wait/wait1", armed + kFrame / 2), 0)
      << "the press ended the waiting loop before its next repeat";
}

TEST_F(DeviceScene, TheArmorGoesOnWithTheRingAndOffWithALongPress) {
  const std::vector<double> longs = Presses("long");
  ASSERT_EQ(longs.size(), 3u);
  // The first long press, in the Pelio rise form, goes back to the base form.
  EXPECT_NEAR(FirstAfter("spawn", "object", kFigures + "Kaelo(Clone)", longs[0]), longs[0] + 0.5,
              kEps);
  EXPECT_EQ(Probes("VessaRiseEye.Trans").at(5), "Kaelo");

  const double pressed = Presses("short").at(5);
  EXPECT_NEAR(FirstAfter("sound", "clip", "Audio/Trans/Kaelou", pressed), pressed, kEps);
  const std::string armor = kFigures + "Kaelo(Clone)/Armor";
  EXPECT_TRUE(Shown(armor, true, pressed + 0.5));
  const double armorSound = FirstAfter("sound", "clip", "Audio/KaeloArmor", pressed);
  EXPECT_NEAR(armorSound, pressed + 0.6, kFrame + kEps) << "the armor's clip plays it";
  EXPECT_EQ(Probes("VessaRiseEye.Trans").at(6), "Kaelou");

  EXPECT_NEAR(FirstAfter("trigger", "name", "out", longs[1]), longs[1], kEps);
  EXPECT_NEAR(FirstAfter("sound", "clip", "Audio/KaeloArmorOut", longs[1]), longs[1], kEps);
  EXPECT_EQ(Probes("VessaRiseEye.Trans").at(7), "Kaelo");
}

TEST_F(DeviceScene, ALongPressInTheBaseFormPutsTheDeviceAway) {
  const double pressedDown = Mark("long press: the device goes away") + kFrame;
  const double fired = Presses("long").at(2);
  EXPECT_NEAR(fired, pressedDown + 0.5, kEps) << "the threshold, tested once per frame";
  EXPECT_NEAR(FirstAfter("destroy", "object", kFigures + "Kaelo(Clone)", fired), fired, kEps);
  EXPECT_NEAR(FirstAfter("sound", "clip", "Audio/Trans/fly", fired), fired, kEps);
  EXPECT_TRUE(Shown("/Canvas/Back", false, fired));
  EXPECT_EQ(Probes("VessaRiseEye.Trans").back(), "");
  GameObject* img = session.scene()->FindPath("/World/Device/Img");
  ASSERT_NE(img, nullptr);
  EXPECT_FLOAT_EQ(img->transform().localPosition().y, 25);
  EXPECT_TRUE(Presses("short").size() == 6u) << "a long press never also counts as a short one";
}

// --- the figure templates' clips

struct FormCase {
  int targetId;
  bool videoMode;
  const char* figure;
};

class DeviceSceneForms : public ::testing::TestWithParam<FormCase> {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(StartDefaultScene(session, data, &error)) << error;
    session.Frame();
  }
  void Seconds(double s) {
    for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) session.Frame();
  }
  test::TempDir data;
  HeadlessSession session;
};

TEST_P(DeviceSceneForms, EveryFormBecomesCurrentAndReleasesTheLock) {
  const FormCase& c = GetParam();
  VessaRiseEye* device = VessaRiseEye::instance.get();
  ASSERT_NE(device, nullptr);
  device->toggle->SetIsOnWithoutNotify(c.videoMode);
  device->OpenVessaRiseEye();
  device->targetId = c.targetId;
  device->isReadyHenshin = true;
  device->PressButton();
  Seconds(3);
  const Character* figure = device->curChar.get();
  ASSERT_NE(figure, nullptr) << "the clip never made its figure current";
  EXPECT_EQ(figure->gameObject()->name(), std::string(c.figure) + "(Clone)");
  EXPECT_FALSE(device->isHenshining) << "the clip never released the lock";
  EXPECT_TRUE(figure->spriteRenderer->enabled());
  EXPECT_FLOAT_EQ(figure->spriteRenderer->color().a, 1);
  if (c.targetId == 5) {
    EXPECT_TRUE(figure->kaeloArmor->activeSelf());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Templates, DeviceSceneForms,
    ::testing::Values(FormCase{0, false, "Kaelo"}, FormCase{0, true, "Kaelo"},
                      FormCase{1, false, "KaeloPelioRise"}, FormCase{2, false, "KaeloBeyond"},
                      FormCase{3, false, "KaeloSy"}, FormCase{4, false, "KaeloYx"},
                      FormCase{5, false, "Kaelo"}, FormCase{6, false, "KaeloRed"},
                      FormCase{7, true, "KaeloBlue"}),
    [](const auto& info) {
      return std::string(info.param.figure) + std::to_string(info.param.targetId) +
             (info.param.videoMode ? "Video" : "Plain");
    });
