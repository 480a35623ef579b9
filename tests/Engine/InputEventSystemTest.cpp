// The event system: queued input reaches UI controls through their canvas's raycaster and 2D
// colliders through the scene's 2D raycaster, in the Input phase of the next frame. The
// world: a camera with a 2D raycaster, a pressable pad, and a canvas with two buttons.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Input/Pointer.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/Input/EventSystem.h"
#include "tests/Support/SceneFixture.h"

namespace eng {
namespace {

using Journal = std::vector<std::string>;

std::string Held() { return Input::PointerHeld() ? " held" : " free"; }

class PressRecorder : public BehaviourOf<PressRecorder>, public PointerHandler {
 public:
  void OnPointerDown() override { journal->push_back("down " + name() + Held()); }
  void OnPointerUp() override { journal->push_back("up " + name() + Held()); }
  Journal* journal = nullptr;
};

class UpdateRecorder : public BehaviourOf<UpdateRecorder> {
 public:
  void Update() override { journal->push_back("update"); }
  Journal* journal = nullptr;
};

// The receiver of scene-wired press events.
class InputJournal : public BehaviourOf<InputJournal> {
 public:
  void Note(std::string entry) { journal->push_back(std::move(entry)); }
  Journal* journal = nullptr;
};

RISEEYE_REGISTER(InputJournal) { type.Operation("Note", &InputJournal::Note); }

// Public throughout: the tables below set the world up from outside.
class InputWorld : public test::SceneFixture {
 public:
  using SceneFixture::Object;
  using SceneFixture::scene;

  InputWorld() {
    GameObject* camera = Object("Camera");
    Add<Camera>(camera);
    physicsRaycaster = Add<Physics2DRaycaster>(camera);

    pad = Object("Pad");
    collider = Add<BoxCollider2D>(pad);
    Add<PressRecorder>(pad)->journal = &journal;
    auto* wired = Add<InputJournal>(Object("Journal"));
    wired->journal = &journal;
    auto* press = Add<PressEvents>(pad);
    press->onPressBegin.bindings.push_back(
        {wired->gameObject(), "InputJournal", "Note", std::string("begin Pad")});
    press->onPressEnd.AddListener([this](const Value&) { journal.push_back("end Pad"); });
    Object("Sticker", pad);

    canvas = Object("Canvas");
    Add<Canvas>(canvas);
    uiRaycaster = Add<GraphicRaycaster>(canvas);
    ok = AddButton("Ok", canvas);
    Object("Label", ok->gameObject());
    AddButton("Cancel", canvas);
    Frames(1);
  }

  Button* AddButton(const std::string& name, GameObject* parent) {
    auto* button = Add<Button>(Object(name, parent));
    button->onClick.AddListener([this, name](const Value&) { journal.push_back("click " + name); });
    return button;
  }

  GameObject* At(const std::string& path) const {
    if (path.empty()) return nullptr;
    GameObject* o = scene->FindPath(path);
    EXPECT_NE(o, nullptr) << path;
    return o;
  }
  EventSystem& events() { return scene->System<EventSystem>(); }
  // Each input in a frame of its own.
  void Down(const std::string& path) { events().PointerDown(At(path)), Frames(1); }
  void Move(const std::string& path) { events().PointerMove(At(path)), Frames(1); }
  void Up() { events().PointerUp(), Frames(1); }
  void Tap(const std::string& path) { Down(path), Up(); }

  Journal journal;
  GameObject* pad = nullptr;
  GameObject* canvas = nullptr;
  BoxCollider2D* collider = nullptr;
  Physics2DRaycaster* physicsRaycaster = nullptr;
  GraphicRaycaster* uiRaycaster = nullptr;
  Button* ok = nullptr;
};

// --- clicks

struct Gesture {
  const char* name;
  std::vector<std::string> moves;  // where the pointer goes between press and release
  const char* pressed;
  Journal expected;
};

void PrintTo(const Gesture& g, std::ostream* os) { *os << g.name; }

class Clicks : public InputWorld, public ::testing::WithParamInterface<Gesture> {};

TEST_P(Clicks, ReleaseClicksOnlyOverTheControlThatTookThePress) {
  const Gesture& g = GetParam();
  Down(g.pressed);
  for (const std::string& path : g.moves) Move(path);
  EXPECT_TRUE(journal.empty()) << "nothing clicks before the release";
  Up();
  EXPECT_EQ(journal, g.expected);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, Clicks,
    ::testing::Values(
        Gesture{"StayedOver", {}, "/Canvas/Ok", {"click Ok"}},
        Gesture{"PressedOnTheLabel", {}, "/Canvas/Ok/Label", {"click Ok"}},
        Gesture{"WithinTheButton", {"/Canvas/Ok/Label"}, "/Canvas/Ok", {"click Ok"}},
        Gesture{"OffAndBack", {"", "/Canvas/Ok/Label"}, "/Canvas/Ok", {"click Ok"}},
        Gesture{"OntoAnotherButton", {"/Canvas/Cancel"}, "/Canvas/Ok", Journal{}},
        Gesture{"OntoTheCanvas", {"/Canvas"}, "/Canvas/Ok", Journal{}},
        Gesture{"OffTheCanvas", {""}, "/Canvas/Ok", Journal{}},
        Gesture{"FromAnotherButton", {"/Canvas/Ok"}, "/Canvas/Cancel", Journal{}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InputWorld, AReleaseAfterTheCanvasWentQuietClicksNothing) {
  Down("/Canvas/Ok");
  uiRaycaster->SetEnabled(false);
  Up();
  uiRaycaster->SetEnabled(true);
  Tap("/Canvas/Ok");
  EXPECT_EQ(journal, Journal{"click Ok"});
}

// --- presses that reach nothing

struct Blocked {
  const char* name;
  const char* target;
  std::function<void(InputWorld&)> setUp;
  const char* warning;  // a scene built wrongly is reported; a state the scene is in is not
};

void PrintTo(const Blocked& b, std::ostream* os) { *os << b.name; }

class BlockedPresses : public InputWorld, public ::testing::WithParamInterface<Blocked> {};

TEST_P(BlockedPresses, DeliverNothingButThePointerIsHeld) {
  const Blocked& b = GetParam();
  b.setUp(*this);
  Frames(1);
  log.lines.clear();
  Down(b.target);
  EXPECT_TRUE(Input::PointerHeld());
  Up();
  EXPECT_FALSE(Input::PointerHeld());
  EXPECT_EQ(journal, Journal{});
  if (b.warning) {
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, b.warning);
  } else {
    EXPECT_EQ(log.lines.size(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, BlockedPresses,
    ::testing::Values(
        Blocked{"UiRaycasterOff", "/Canvas/Ok",
                [](InputWorld& w) { w.uiRaycaster->SetEnabled(false); }, nullptr},
        Blocked{"ButtonHidden", "/Canvas/Ok",
                [](InputWorld& w) { w.ok->gameObject()->SetActive(false); }, nullptr},
        Blocked{"CanvasHidden", "/Canvas/Ok/Label",
                [](InputWorld& w) { w.canvas->SetActive(false); }, nullptr},
        Blocked{"NotInteractable", "/Canvas/Ok/Label",
                [](InputWorld& w) { w.ok->interactable = false; }, nullptr},
        Blocked{"ButtonDisabled", "/Canvas/Ok",
                [](InputWorld& w) { w.ok->SetEnabled(false); }, nullptr},
        Blocked{"CanvasBackground", "/Canvas", [](InputWorld&) {}, nullptr},
        Blocked{"PhysicsRaycasterOff", "/Pad",
                [](InputWorld& w) { w.physicsRaycaster->SetEnabled(false); }, nullptr},
        Blocked{"MainCameraRaycasterOffAnotherOn", "/Pad",
                [](InputWorld& w) {
                  w.physicsRaycaster->SetEnabled(false);
                  w.Object("Other")->AddComponent<Physics2DRaycaster>();
                },
                nullptr},
        Blocked{"PadHidden", "/Pad/Sticker",
                [](InputWorld& w) { w.pad->SetActive(false); }, nullptr},
        Blocked{"ColliderDisabled", "/Pad/Sticker",
                [](InputWorld& w) { w.collider->SetEnabled(false); }, nullptr},
        Blocked{"NoColliderReached", "/Journal", [](InputWorld&) {}, nullptr},
        Blocked{"NoPhysicsRaycasterAnywhere", "/Pad",
                [](InputWorld& w) { w.scene->Destroy(w.physicsRaycaster->gameObject()); },
                "The scene has no Physics2DRaycaster; the press on /Pad reaches nothing."},
        Blocked{"ButtonUnderNoCanvas", "/Loose",
                [](InputWorld& w) { w.Object("Loose")->AddComponent<Button>(); },
                "Button on /Loose is under no Canvas; it takes no input."},
        Blocked{"CanvasWithoutRaycaster", "/Bare/Button",
                [](InputWorld& w) {
                  GameObject* bare = w.Object("Bare");
                  bare->AddComponent<Canvas>();
                  w.AddButton("Button", bare);
                },
                "Canvas on /Bare has no GraphicRaycaster; its controls take no input."}),
    [](const auto& info) { return std::string(info.param.name); });

// --- the 2D collider path

TEST_F(InputWorld, PressBeginAndEndReachTheHandlersAndPressEventsOfTheCollider) {
  auto* idle = Add<PressRecorder>(pad);
  idle->journal = &journal;
  idle->SetEnabled(false);
  Down("/Pad/Sticker");
  EXPECT_EQ(journal, (Journal{"down Pad held", "begin Pad"}));
  journal.clear();
  Up();
  EXPECT_EQ(journal, (Journal{"up Pad free", "end Pad"}));
}

struct Release {
  const char* name;
  std::function<void(InputWorld&)> between;
  Journal ends;
};

void PrintTo(const Release& r, std::ostream* os) { *os << r.name; }

class PressEnds : public InputWorld, public ::testing::WithParamInterface<Release> {};

TEST_P(PressEnds, GoToTheObjectThatTookThePress) {
  Down("/Pad");
  journal.clear();
  GetParam().between(*this);
  Frames(1);
  Up();
  EXPECT_EQ(journal, GetParam().ends);
  EXPECT_FALSE(Input::PointerHeld());
}

INSTANTIATE_TEST_SUITE_P(
    Releases, PressEnds,
    ::testing::Values(
        Release{"OverThePad", [](InputWorld&) {}, {"up Pad free", "end Pad"}},
        Release{"OverAButton", [](InputWorld& w) { w.events().PointerMove(w.At("/Canvas/Ok")); },
                {"up Pad free", "end Pad"}},
        Release{"OverNothing", [](InputWorld& w) { w.events().PointerMove(nullptr); },
                {"up Pad free", "end Pad"}},
        Release{"AfterTheRaycasterWentOff",
                [](InputWorld& w) { w.physicsRaycaster->SetEnabled(false); },
                {"up Pad free", "end Pad"}},
        Release{"AfterTheColliderWentOff", [](InputWorld& w) { w.collider->SetEnabled(false); },
                {"up Pad free", "end Pad"}},
        // Hidden and destroyed objects take no calls of any kind.
        Release{"AfterThePadWasHidden", [](InputWorld& w) { w.pad->SetActive(false); }, {}},
        Release{"AfterThePadWasDestroyed", [](InputWorld& w) { w.scene->Destroy(w.pad); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- timing and order

TEST_F(InputWorld, InputIsDeliveredInOrderInTheNextInputPhaseBeforeUpdates) {
  Add<UpdateRecorder>(Object("Ticker"))->journal = &journal;
  Frames(1);
  journal.clear();
  // A handler's own input waits for the frame after.
  pad->GetComponent<PressEvents>()->onPressBegin.AddListener(
      [this](const Value&) { events().PointerUp(); });
  events().PointerDown(pad);
  events().PointerMove(nullptr);
  EXPECT_FALSE(Input::PointerHeld()) << "queued, not yet delivered";
  EXPECT_EQ(events().queuedInput(), 2);
  EXPECT_TRUE(journal.empty());
  Frames(1);
  EXPECT_EQ(journal, (Journal{"down Pad held", "begin Pad", "update"}));
  EXPECT_TRUE(Input::PointerHeld());
  journal.clear();
  Frames(1);
  EXPECT_EQ(journal, (Journal{"up Pad free", "end Pad", "update"}));

  journal.clear();
  events().PointerDown(At("/Canvas/Ok"));
  events().PointerUp();
  events().PointerDown(pad);
  Frames(1);
  EXPECT_EQ(journal, (Journal{"click Ok", "down Pad held", "begin Pad", "update"}));
}

TEST_F(InputWorld, ANewPressWhileHeldEndsTheEarlierOneFirst) {
  Down("/Pad");
  Down("/Canvas/Ok");
  EXPECT_EQ(log.Count("Pointer down while the pointer is already down: the earlier press ends "
                      "first, completing nothing."),
            1);
  Up();
  EXPECT_EQ(journal, (Journal{"down Pad held", "begin Pad", "up Pad free", "end Pad", "click Ok"}));
}

TEST_F(InputWorld, AReleaseWithNoPressIsReportedAndIgnored) {
  Up();
  EXPECT_EQ(log.Count("Pointer up with no press in progress; ignored."), 1);
  EXPECT_TRUE(journal.empty());
}

// --- canvases and value controls

TEST_F(InputWorld, ACanvasWithItsOwnRaycasterStaysOperableWhileTheOtherIsOff) {
  GameObject* overlay = Object("Overlay");
  Add<Canvas>(overlay);
  Add<GraphicRaycaster>(overlay);
  AddButton("Skip", overlay);
  uiRaycaster->SetEnabled(false);
  physicsRaycaster->SetEnabled(false);
  Tap("/Canvas/Ok");
  Tap("/Pad");
  Tap("/Overlay/Skip");
  EXPECT_EQ(journal, Journal{"click Skip"});
  uiRaycaster->SetEnabled(true);
  Tap("/Canvas/Ok");
  EXPECT_EQ(journal, (Journal{"click Skip", "click Ok"}));
}

TEST_F(InputWorld, TogglesAndSlidersTakeTapsAndDragsLikePresses) {
  auto* toggle = Add<Toggle>(Object("Sound", canvas));
  auto* slider = Add<Slider>(Object("Volume", canvas));
  toggle->onValueChanged.AddListener(
      [this](const Value& v) { journal.push_back("toggle " + ValueToString(v)); });
  slider->onValueChanged.AddListener(
      [this](const Value& v) { journal.push_back("slider " + ValueToString(v)); });

  events().TapToggle(toggle, true);
  events().TapToggle(toggle, true);
  events().DragSlider(slider, 0.5f);
  Frames(1);
  EXPECT_EQ(journal, (Journal{"toggle true", "slider 0.5"}));

  Tap("/Canvas/Sound");
  EXPECT_FALSE(toggle->isOn()) << "a tap on the toggle flips it";

  uiRaycaster->SetEnabled(false);
  events().TapToggle(toggle, true);
  events().DragSlider(slider, 1.f);
  Frames(1);
  uiRaycaster->SetEnabled(true);
  slider->interactable = false;
  events().DragSlider(slider, 1.f);
  Frames(1);
  EXPECT_EQ(journal, (Journal{"toggle true", "slider 0.5", "toggle false"}));
  EXPECT_FALSE(toggle->isOn());
  EXPECT_EQ(slider->value(), 0.5f);

  events().TapToggle(nullptr, true);
  events().DragSlider(nullptr, 1.f);
  EXPECT_EQ(events().queuedInput(), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 2);
}

// --- what input reached

TEST_F(InputWorld, TheReachListenerHearsEachControlAndColliderInputReachedBeforeItActs) {
  auto* toggle = Add<Toggle>(Object("Sound", canvas));
  auto* slider = Add<Slider>(Object("Volume", canvas));
  events().SetReachListener([this](GameObject& o) { journal.push_back("reached " + o.name()); });

  Tap("/Canvas/Ok/Label");
  Tap("/Pad/Sticker");
  EXPECT_EQ(journal, (Journal{"reached Ok", "click Ok", "reached Pad", "down Pad held",
                              "begin Pad", "up Pad free", "end Pad"}));
  journal.clear();

  // A tap on a toggle reaches it even when its value stays; a drag reaches the slider.
  events().TapToggle(toggle, false);
  events().DragSlider(slider, 0.25f);
  Frames(1);
  EXPECT_EQ(journal, (Journal{"reached Sound", "reached Volume"}));
  journal.clear();

  // Nothing that took no input: a press that slid off its button, the canvas itself, a
  // raycaster that is off.
  Down("/Canvas/Ok");
  Move("/Canvas/Cancel");
  Up();
  Tap("/Canvas");
  physicsRaycaster->SetEnabled(false);
  uiRaycaster->SetEnabled(false);
  Tap("/Pad");
  Tap("/Canvas/Cancel");
  events().TapToggle(toggle, true);
  Frames(1);
  EXPECT_EQ(journal, Journal{});
}

}  // namespace
}  // namespace eng
