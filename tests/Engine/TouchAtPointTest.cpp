// Touches at screen points find their target as a finger would, on a tall phone, a short
// phone and a tablet.
//
// The fixture, in reference pixels of a 1080 x 1920 canvas (origin at the centre, y up),
// every canvas scaled by "expand":
//   Top (over the world, sorting order 5, made first):  Cover button (-300, 300) 200 x 200
//   Silent (sorting order 10, its raycaster off):        Mute button   (300, 300) 200 x 200
//   Main (sorting order 0):
//     Panel image (0, 0) 400 x 300, no control; on it the Ok button (0, 50) 200 x 100
//     Under button (-300, 300) and Beneath button (300, 300), 200 x 200
//     Guard button (-300, -384), the hidden Ghost button (0, -384) and the Label image that
//     takes no touches (300, -384), all 200 x 100, over the Pad collider
//     Volume slider (0, -700) 600 x 40, 0 … 10, with a Track image filling it
//   World (camera at the origin, size 5): a world unit is 192 reference pixels on every
//   screen (the camera and the canvases follow the same fit). Gem at (0, 3): a sprite half a
//   unit wide, sorting order 5, with a collider as big; Rock at (0, 3): a unit-wide sprite
//   and collider, sorting order 0, later in scene order; Pad at (0, -2): a 6 x 1 collider.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Input/Pointer.h"
#include "Engine/Drawing/DrawListBuilder.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/Input/EventSystem.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"
#include "tests/Support/SceneFixture.h"

namespace eng {
namespace {

using Journal = std::vector<std::string>;

class TouchRecorder : public BehaviourOf<TouchRecorder>, public PointerHandler {
 public:
  void OnPointerDown() override { journal->push_back("down " + name()); }
  void OnPointerUp() override { journal->push_back("up " + name()); }
  Journal* journal = nullptr;
};

// Worked out by hand. Canvas scale: the smaller of width / 1080 and height / 1920; pixels
// per world unit: the smaller of width / 5.625 and height / 10.
struct ScreenSize {
  const char* name;
  int width, height;
  float scale;         // screen pixels per reference pixel
  ScreenRect ok, gem;  // where the Ok button and the Gem sprite are drawn
};

void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.name; }

const ScreenSize kSizes[] = {
    // 1080 / 1080 = 1 (2340 / 1920 is more); 1080 / 5.625 = 192 px a unit.
    {"TallPhone", 1080, 2340, 1.0f, {440, 1070, 200, 100}, {492, 546, 96, 96}},
    // 720 / 1080 = 1280 / 1920 = 2/3; 128 px a unit.
    {"ShortPhone", 720, 1280, 2.0f / 3, {293.33f, 573.33f, 133.33f, 66.67f}, {328, 224, 64, 64}},
    // 2048 / 1920 = 16/15 (1536 / 1080 is more); 2048 / 10 = 204.8 px a unit.
    {"Tablet",
     1536,
     2048,
     16.0f / 15,
     {661.33f, 917.33f, 213.33f, 106.67f},
     {716.8f, 358.4f, 102.4f, 102.4f}},
};

class Touch : public test::SceneFixture, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  Touch() {
    resources.AddSprite("Image/Test/Square", "square.png", 100, 100, {0.5f, 0.5f}, 100);
    scene->SetScreen({.width = GetParam().width, .height = GetParam().height, .safeArea = {}});

    GameObject* camera = Object("Camera");
    camera->transform().SetLocalPosition({0, 0, -10});
    Add<Camera>(camera)->SetOrthographicSize(5);
    Add<Physics2DRaycaster>(camera);

    GameObject* top = AddCanvas("Top", 5);
    AddButton("Cover", top, {-300, 300}, {200, 200});
    GameObject* silent = AddCanvas("Silent", 10);
    silent->GetComponent<GraphicRaycaster>()->SetEnabled(false);
    AddButton("Mute", silent, {300, 300}, {200, 200});
    GameObject* main = AddCanvas("Main", 0);
    GameObject* panel = Place("Panel", main, {0, 0}, {400, 300});
    Add<Image>(panel);
    AddButton("Ok", panel, {0, 50}, {200, 100});
    AddButton("Under", main, {-300, 300}, {200, 200});
    AddButton("Beneath", main, {300, 300}, {200, 200});
    AddButton("Guard", main, {-300, -384}, {200, 100});
    AddButton("Ghost", main, {0, -384}, {200, 100})->gameObject()->SetActive(false);
    Add<Image>(Place("Label", main, {300, -384}, {200, 100}))->raycastTarget = false;
    GameObject* volume = Place("Volume", main, {0, -700}, {600, 40});
    slider = Add<Slider>(volume);
    slider->SetMaxValue(10);
    slider->onValueChanged.AddListener(
        [this](const Value& v) { journal.push_back("value " + ValueToString(v)); });
    Add<Image>(Object("Track", volume));

    AddCollider("Gem", {0, 3}, 0.5f, 5, true);
    AddCollider("Rock", {0, 3}, 1, 0, true);
    AddCollider("Pad", {0, -2}, 1, 0, false)->size = {6, 1};
    Frames(1);
  }

  GameObject* AddCanvas(const std::string& name, int order) {
    GameObject* o = Object(name);
    Add<Canvas>(o)->sortingOrder = order;
    auto* scaler = Add<CanvasScaler>(o);
    scaler->scaleMode = CanvasScaleMode::Expand;
    scaler->referenceResolution = {1080, 1920};
    Add<GraphicRaycaster>(o);
    return o;
  }
  GameObject* Place(const std::string& name, GameObject* parent, Vec2 at, Vec2 size) {
    GameObject* o = Object(name, parent);
    auto* rect = Add<RectTransform>(o);
    rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
    rect->sizeDelta = size;
    o->transform().SetLocalPosition({at.x, at.y, 0});
    return o;
  }
  Button* AddButton(const std::string& name, GameObject* parent, Vec2 at, Vec2 size) {
    GameObject* o = Place(name, parent, at, size);
    Add<Image>(o);
    auto* button = Add<Button>(o);
    button->onClick.AddListener([this, name](const Value&) { journal.push_back("click " + name); });
    return button;
  }
  BoxCollider2D* AddCollider(const std::string& name, Vec2 at, float scale, int order, bool drawn) {
    GameObject* o = Object(name);
    o->transform().SetLocalPosition({at.x, at.y, 0});
    o->transform().SetLocalScale({scale, scale, 1});
    if (drawn) {
      auto* sprite = Add<SpriteRenderer>(o);
      sprite->SetSprite(resources.LoadSprite("Image/Test/Square"));
      sprite->SetSortingOrder(order);
    }
    Add<TouchRecorder>(o)->journal = &journal;
    return Add<BoxCollider2D>(o);
  }

  // A point given in reference pixels, on this screen.
  Vec2 At(Vec2 canvas) const {
    const ScreenSize& s = GetParam();
    return {s.width / 2.0f + canvas.x * s.scale, s.height / 2.0f - canvas.y * s.scale};
  }
  EventSystem& events() { return scene->System<EventSystem>(); }
  std::string HitName(Vec2 canvas) {
    const Vec2 p = At(canvas);
    GameObject* hit = events().HitTestAt(p.x, p.y);
    return hit ? hit->name() : "nothing";
  }
  // Each in a frame of its own.
  void Down(Vec2 canvas, int finger = 0) {
    const Vec2 p = At(canvas);
    events().PointerDownAt(p.x, p.y, finger), Frames(1);
  }
  void Move(Vec2 canvas, int finger = 0) {
    const Vec2 p = At(canvas);
    events().PointerMoveAt(p.x, p.y, finger), Frames(1);
  }
  void Up(Vec2 canvas, int finger = 0) {
    const Vec2 p = At(canvas);
    events().PointerUpAt(p.x, p.y, finger), Frames(1);
  }

  Journal journal;
  Slider* slider = nullptr;
};

INSTANTIATE_TEST_SUITE_P(Screens, Touch, ::testing::ValuesIn(kSizes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Touch, ControlsAndSpritesAreWhereTheFixtureSays) {
  DrawList list;
  BuildDrawList(*scene, list);
  auto rectOf = [&](const std::string& name) {
    for (const DrawItem& item : list.items)
      if (item.object->name() == name) return item.bounds;
    ADD_FAILURE() << name << " is not drawn";
    return ScreenRect{};
  };
  for (const auto& [name, expected] :
       {std::pair{"Ok", GetParam().ok}, std::pair{"Gem", GetParam().gem}}) {
    const ScreenRect got = rectOf(name);
    EXPECT_NEAR(got.x, expected.x, 0.01) << name;
    EXPECT_NEAR(got.y, expected.y, 0.01) << name;
    EXPECT_NEAR(got.width, expected.width, 0.01) << name;
    EXPECT_NEAR(got.height, expected.height, 0.01) << name;
  }
}

TEST_P(Touch, FindsTheTargetAFingerWould) {
  struct Case {
    const char* what;
    Vec2 at;  // reference pixels
    const char* expected;
  };
  const Case cases[] = {
      {"a button over its panel", {0, 50}, "Ok"},
      {"the panel beside the button: an image with no control still takes it",
       {150, -100},
       "Panel"},
      {"the canvas with the higher sorting order, though made first", {-300, 300}, "Cover"},
      {"through a canvas whose raycaster is off", {300, 300}, "Beneath"},
      {"a control over a collider", {-300, -384}, "Guard"},
      {"a hidden control: the collider under it", {0, -384}, "Pad"},
      {"an image that takes no touches: the collider under it", {300, -384}, "Pad"},
      {"two colliders: the one drawn on top, though earlier in scene order", {0, 576}, "Gem"},
      {"beside the small collider, inside the big one", {76.8f, 576}, "Rock"},
      {"just outside the big collider", {96.5f, 576}, "nothing"},
      {"the slider's track", {0, -700}, "Track"},
      {"outside every target", {-450, 800}, "nothing"},
  };
  for (const Case& c : cases) EXPECT_EQ(HitName(c.at), c.expected) << c.what;
}

// Where a finger presses a target: the middle of the part of it a touch reaches, not of its
// whole place.
TEST_P(Touch, WhereToPressIsTheMiddleOfWhatATouchReaches) {
  DrawList list;
  BuildDrawList(*scene, list);
  auto drawn = [&](const std::string& name) -> const GameObject& {
    for (const DrawItem& item : list.items)
      if (item.object->name() == name) return *item.object;
    ADD_FAILURE() << name << " is not drawn";
    return *list.items.front().object;
  };
  GameObject* pad = scene->FindPath("/Pad");
  ASSERT_TRUE(pad);
  Vec2 at;
  ASSERT_TRUE(events().TouchReaches(drawn("Ok"), &at));
  EXPECT_NEAR(at.x, At({0, 50}).x, 0.5);
  EXPECT_NEAR(at.y, At({0, 50}).y, 0.5);
  // The Pad's 5 x 5 points lie 230.4 reference pixels apart across and 38.4 up; the Guard
  // button covers the three middle ones of its second column from the left (the hidden
  // Ghost and the Label, which takes no touches, cover nothing): the middle of the other 22
  // lies 3 x 230.4 / 22 to the right of the Pad's centre.
  ASSERT_TRUE(events().TouchReaches(*pad, &at));
  EXPECT_NEAR(at.x, At({3 * 230.4f / 22, -384}).x, 0.5);
  EXPECT_NEAR(at.y, At({0, -384}).y, 0.5);
  const Vec2 before = at;
  EXPECT_FALSE(events().TouchReaches(drawn("Under"), &at)) << "wholly under the Cover button";
  EXPECT_EQ(at, before) << "nowhere to press: left as it was";
}

TEST_P(Touch, PressesTakeTheSamePathAsPressesOnObjects) {
  Down({0, 50}), Up({10, 60});
  Down({0, 576}), Up({0, -384});   // the end goes to the collider that took the beginning
  Down({0, 50}), Up({150, -100});  // lifted off the button: no click
  Down({-450, 800});
  EXPECT_TRUE(Input::PointerHeld()) << "a touch on nothing holds the pointer all the same";
  Up({-450, 800});
  EXPECT_EQ(journal, (Journal{"click Ok", "down Gem", "up Gem"}));
  EXPECT_FALSE(Input::PointerHeld());
}

TEST_P(Touch, ASliderFollowsTheFingerAlongItsRectangle) {
  Down({-150, -700});  // a quarter along 600
  Move({150, -690});   // three quarters; a little off the centre line counts the same
  Move({500, -650});   // past the right end and off the slider: the maximum
  Move({-400, -700});  // past the left end: the minimum
  Up({60, -700});      // lifted at 360 of 600
  Move({-150, -700});  // no finger down: nothing follows
  EXPECT_EQ(journal, (Journal{"value 2.5", "value 7.5", "value 10", "value 0", "value 6"}));
  EXPECT_FLOAT_EQ(slider->value(), 6);
}

TEST_P(Touch, ASecondFingerNeverStealsThePress) {
  struct Step {
    enum { Down, Move, Up } what;
    Vec2 at;
    int finger;
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    Journal expected;
  };
  const Vec2 ok{0, 50}, beneath{300, 300}, gem{0, 576}, rock{76.8f, 576};
  const Case cases[] = {
      {"the second finger comes and goes while the first holds a button",
       {{Step::Down, ok, 0}, {Step::Down, beneath, 1}, {Step::Up, beneath, 1}, {Step::Up, ok, 0}},
       {"click Ok"}},
      {"the first lifts first: the second finger still completes nothing",
       {{Step::Down, ok, 0},
        {Step::Down, beneath, 1},
        {Step::Up, ok, 0},
        {Step::Up, beneath, 1},
        {Step::Down, beneath, 1},
        {Step::Up, beneath, 1}},
       {"click Ok", "click Beneath"}},
      {"a second finger on a collider while the first holds another",
       {{Step::Down, gem, 2},
        {Step::Down, rock, 5},
        {Step::Move, ok, 5},
        {Step::Up, rock, 5},
        {Step::Up, gem, 2}},
       {"down Gem", "up Gem"}},
      {"a second finger never drags the slider the first one holds",
       {{Step::Down, {-150, -700}, 0},
        {Step::Down, {150, -700}, 1},
        {Step::Move, {300, -700}, 1},
        {Step::Up, {300, -700}, 1},
        {Step::Up, {-150, -700}, 0}},
       {"value 2.5"}},
  };
  for (const Case& c : cases) {
    journal.clear();
    for (const Step& s : c.steps) {
      if (s.what == Step::Down) Down(s.at, s.finger);
      if (s.what == Step::Move) Move(s.at, s.finger);
      if (s.what == Step::Up) Up(s.at, s.finger);
    }
    EXPECT_EQ(journal, c.expected) << c.what;
    EXPECT_FALSE(Input::PointerHeld()) << c.what;
    slider->SetValueWithoutNotify(0);
  }
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

}  // namespace
}  // namespace eng
