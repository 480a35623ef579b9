// The UI components on their own: toggles and sliders notify only on a change of value,
// sliders clamp and round, text changes are traced, and every UI and input type loads from a
// scene file under the name the scene files use.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Session/EngineTypes.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "tests/Support/SceneFixture.h"

namespace eng {
namespace {

using Heard = std::vector<std::string>;

// What a listener heard, as text: the same for code listeners and wired handlers.
std::string Said(bool v) { return v ? "true" : "false"; }
std::string Said(float v) { return ValueToString(static_cast<double>(v)); }

// A behaviour wired in the scene to a control's change event.
class UiValueReceiver : public BehaviourOf<UiValueReceiver> {
 public:
  void OnBool(bool v) { heard.push_back(Said(v)); }
  void OnFloat(float v) { heard.push_back(Said(v)); }
  Heard heard;
};

RISEEYE_REGISTER(UiValueReceiver) {
  type.Operation("OnBool", &UiValueReceiver::OnBool)
      .Operation("OnFloat", &UiValueReceiver::OnFloat);
}

class UiControls : public test::SceneFixture {
 protected:
  UiControls() {
    receiver = Add<UiValueReceiver>(Object("Receiver"));
    control = Object("Control");
  }

  // Wires `list` to the receiver's operation, as a scene would, and records code listeners.
  void Listen(EventList& list, const char* operation) {
    list.bindings.push_back({receiver->gameObject(), "UiValueReceiver", operation, {}});
    list.AddListener([this](const Value& v) { heard.push_back(ValueToString(v)); });
  }

  UiValueReceiver* receiver = nullptr;
  GameObject* control = nullptr;
  Heard heard;
};

TEST_F(UiControls, ToggleNotifiesOnlyWhenItsValueChanges) {
  auto* toggle = Add<Toggle>(control);
  GameObject* check = Object("Check", control);
  toggle->graphic = check;
  Listen(toggle->onValueChanged, "OnBool");
  Frames(1);
  EXPECT_FALSE(check->activeSelf()) << "the graphic follows the state from the start";

  struct Step {
    bool notify;
    bool value;
    bool heard;
  };
  const Step steps[] = {
      {true, true, true},    {true, true, false}, {false, false, false},
      {true, false, false},  {true, true, true},  {false, false, false},
      {false, true, false},  {true, false, true},
  };
  Heard expected;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    if (s.notify) toggle->SetIsOn(s.value);
    else toggle->SetIsOnWithoutNotify(s.value);
    if (s.heard) expected.push_back(Said(s.value));
    EXPECT_EQ(toggle->isOn(), s.value);
    EXPECT_EQ(check->activeSelf(), s.value);
    EXPECT_EQ(heard, expected);
  }
  EXPECT_EQ(receiver->heard, expected) << "scene-wired handlers get the new value";
}

// A change listener that changes the value again re-enters its own list: it is followed 8
// levels deep, then cut off with one warning for the object, and the list works as before.
TEST_F(UiControls, AToggleThatSetsItselfAgainIsCutOffEightLevelsDeepWithOneWarning) {
  auto* toggle = Add<Toggle>(control);
  int calls = 0;
  toggle->onValueChanged.AddListener([&](const Value&) {
    ++calls;
    toggle->SetIsOn(!toggle->isOn());
  });
  const auto cutOffWarnings = [&] {
    int n = 0;
    for (const auto& line : log.lines)
      if (line.level == LogLevel::Warning && line.context == control &&
          line.message.find("Toggle on /Control invoked itself more than 8 levels deep") !=
              std::string::npos)
        ++n;
    return n;
  };
  toggle->SetIsOn(true);
  EXPECT_EQ(calls, 8);
  EXPECT_EQ(cutOffWarnings(), 1);
  toggle->SetIsOn(!toggle->isOn());
  EXPECT_EQ(calls, 16) << "the list is followed as deep again";
  EXPECT_EQ(cutOffWarnings(), 1) << "once per object";

  // Wired as a scene can wire it: the toggle's own change sets it off, then on.
  auto* wired = Add<Toggle>(Object("Wired"));
  GameObject* self = wired->gameObject();
  wired->onValueChanged.bindings = {{self, "Toggle", "SetIsOn", false},
                                    {self, "Toggle", "SetIsOn", true}};
  wired->SetIsOn(true);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2) << "one for each object";
  Listen(wired->onValueChanged, "OnBool");
  wired->SetIsOnWithoutNotify(false);
  wired->SetIsOn(true);
  EXPECT_FALSE(heard.empty()) << "the list still reaches its listeners";
  Frames(2);
}

TEST_F(UiControls, SliderNotifiesOnlyWhenItsValueChanges) {
  auto* slider = Add<Slider>(control);
  Listen(slider->onValueChanged, "OnFloat");
  struct Step {
    const char* name;
    std::function<void(Slider&)> act;
    float value;
    bool heard;
  };
  const Step steps[] = {
      {"a new value", [](Slider& s) { s.SetValue(0.5f); }, 0.5f, true},
      {"the same value", [](Slider& s) { s.SetValue(0.5f); }, 0.5f, false},
      {"without notice", [](Slider& s) { s.SetValueWithoutNotify(0.25f); }, 0.25f, false},
      {"clamped to the top", [](Slider& s) { s.SetValue(3.f); }, 1.f, true},
      {"clamped to where it is", [](Slider& s) { s.SetValue(9.f); }, 1.f, false},
      {"range shrinks under it", [](Slider& s) { s.SetMaxValue(0.75f); }, 0.75f, true},
      {"range grows", [](Slider& s) { s.SetMaxValue(10.f); }, 0.75f, false},
      {"whole numbers", [](Slider& s) { s.SetWholeNumbers(true); }, 1.f, true},
      {"not a number", [](Slider& s) { s.SetValue(std::nanf("")); }, 1.f, false},
      {"infinite bound", [](Slider& s) { s.SetMinValue(-INFINITY); }, 1.f, false},
  };
  Heard expected;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.act(*slider);
    if (s.heard) expected.push_back(Said(s.value));
    EXPECT_EQ(slider->value(), s.value);
    EXPECT_EQ(heard, expected);
  }
  EXPECT_EQ(receiver->heard, expected) << "scene-wired handlers get the new value";
  EXPECT_EQ(log.Count(LogLevel::Warning), 2) << "not-a-number and the infinite bound";
  EXPECT_EQ(slider->minValue(), 0.f);
}

TEST_F(UiControls, SliderClampsAndRoundsIntoItsRange) {
  struct Case {
    float min, max;
    bool whole;
    float requested, expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0, 1, false, 0.25f, 0.25f},  {0, 1, false, -3, 0},       {0, 1, false, 7, 1},
      {0, 1, false, inf, 1},        {0, 1, false, -inf, 0},     {0, 10, true, 2.4f, 2},
      {0, 10, true, 2.6f, 3},       {0, 10, true, -0.4f, 0},    {0, 10, true, 11.7f, 10},
      {10, 0, false, 12, 10},       {10, 0, false, -1, 0},      {10, 0, true, 4.5f, 5},
      {0.5f, 2.5f, true, 2.5f, 2},  {0.5f, 2.5f, true, 0.5f, 1}, {-3, -1, true, -2.2f, -2},
      {0.2f, 0.8f, true, 0.5f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "[" << c.min << ", " << c.max << "]"
                                      << (c.whole ? " whole" : "") << " asked " << c.requested);
    GameObject* o = Object("Slider");
    auto* slider = Add<Slider>(o);
    slider->SetMinValue(c.min);
    slider->SetMaxValue(c.max);
    slider->SetWholeNumbers(c.whole);
    const float before = slider->value();
    int heard = 0;
    slider->onValueChanged.AddListener([&](const Value&) { ++heard; });
    slider->SetValue(c.requested);
    EXPECT_EQ(slider->value(), c.expected);
    EXPECT_EQ(heard, c.expected == before ? 0 : 1);
  }
}

TEST_F(UiControls, TextChangesAreTraced) {
  const std::vector<std::function<TextBase*(GameObject*)>> kinds = {
      [](GameObject* o) { return o->AddComponent<Text>(); },
      [](GameObject* o) { return o->AddComponent<TextMesh>(); },
  };
  for (const auto& make : kinds) {
    trace->events.clear();
    GameObject* o = Object("Line", control);
    TextBase* text = make(o);
    SCOPED_TRACE(std::string(text->TypeName()));
    text->SetText("Hello");
    text->SetText("Hello");
    text->SetText("");
    const auto events = trace->Of("text");
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["object"], "/Control/Line");
    EXPECT_EQ(events[0]["value"], "Hello");
    EXPECT_EQ(events[1]["value"], "");
    EXPECT_EQ(text->text(), "");
    scene->Destroy(o);
    Frames(1);
  }
}

// The loader meets the keys in an order of its own (here the value before the rounding
// rule); the value still ends up placed by the loaded range and rule, and loading notifies
// nobody: the wired handlers hear only what happens after.
using UiSceneFile = test::SceneFixture;

TEST_F(UiSceneFile, ControlsLoadWithTheirWiringAndNotifyNobodyWhileLoading) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("riseeye-ui-" + std::to_string(::getpid()) + ".scene.json");
  std::ofstream(file) << R"({"objects": [
    {"name": "Canvas",
     "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster", "enabled": false}],
     "children": [
      {"name": "Volume", "components": [{"type": "Slider", "value": 6.6, "wholeNumbers": true,
        "maxValue": 10, "minValue": 2, "interactable": false,
        "onValueChanged": [{"target": "/Heard", "class": "UiValueReceiver", "op": "OnFloat"}]}]},
      {"name": "Loop", "components": [{"type": "Toggle", "isOn": true,
        "graphic": "/Canvas/Loop/Check",
        "onValueChanged": [{"target": "/Heard", "class": "UiValueReceiver", "op": "OnBool"}]}],
       "children": [{"name": "Check", "active": false}]},
      {"name": "Label", "components": [{"type": "Text", "text": "Hi"}]}]},
    {"name": "Heard", "components": [{"type": "UiValueReceiver"}]}]})";
  std::string error;
  const bool loaded = LoadScene(*scene, file, &error);
  std::filesystem::remove(file);
  ASSERT_TRUE(loaded) << error;
  Frames(1);

  auto* slider = scene->FindPath("/Canvas/Volume")->GetComponent<Slider>();
  auto* toggle = scene->FindPath("/Canvas/Loop")->GetComponent<Toggle>();
  auto* heard = scene->FindPath("/Heard")->GetComponent<UiValueReceiver>();
  EXPECT_EQ(slider->value(), 7.f);
  EXPECT_EQ(slider->minValue(), 2.f);
  EXPECT_EQ(slider->maxValue(), 10.f);
  EXPECT_FALSE(slider->interactable);
  EXPECT_TRUE(toggle->isOn());
  EXPECT_TRUE(scene->FindPath("/Canvas/Loop/Check")->activeSelf()) << "shown while on";
  EXPECT_FALSE(scene->FindPath("/Canvas")->GetComponent<GraphicRaycaster>()->enabled());
  EXPECT_EQ(scene->FindPath("/Canvas/Label")->GetComponent<Text>()->text(), "Hi");
  EXPECT_EQ(heard->heard, Heard{});

  slider->SetValue(3.4f);
  toggle->SetIsOn(false);
  EXPECT_EQ(heard->heard, (Heard{"3", "false"}));
}

TEST(UiTypes, EveryUiAndInputTypeIsRegisteredUnderItsSceneName) {
  for (const char* name : {"Canvas", "GraphicRaycaster", "Image", "Button", "Toggle", "Slider",
                           "Text", "TextMesh", "BoxCollider2D", "Physics2DRaycaster",
                           "PressEvents"}) {
    RegisterEngineTypes();
    SCOPED_TRACE(name);
    const TypeInfo* type = TypeRegistry::Get().Find(name);
    ASSERT_NE(type, nullptr);
    ASSERT_TRUE(type->create);
    EXPECT_EQ(type->create()->TypeName(), name);
  }
}

}  // namespace
}  // namespace eng
