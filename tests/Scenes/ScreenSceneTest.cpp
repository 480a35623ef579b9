// The default scene on a tall phone (with a notch and a home bar), a short phone and a tablet
// (with small insets): at start, with the device open, with the ring open, with the card wall
// open and with the settings open, everything a person can touch is on the screen and a touch
// anywhere inside it reaches it; the device, its lens, the figure and the subtitle line stand
// where the scene puts them; and while a video plays only its skip control answers. The same
// on a phone on its side (with its notch at the left and the right).
//
// The camera rests at (0, 5) with orthographic size 10. By its fit rule a world unit is
// min(width / 11.25, height / 20) pixels: 96 on 1080 x 2340, 64 on 720 x 1280, 102.4 on
// 1536 x 2048, 54 on 2340 x 1080, and world (0, 5) is the screen's centre.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Engine/Core/Transform.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Drawing/DrawListBuilder.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Drawing/Snapshot.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/Input/EventSystem.h"
#include "Engine/UI/RectTransform.h"
#include "tests/Support/DefaultScene.h"

using namespace eng;

namespace {

struct Phone {
  const char* name;
  int width, height;
  SafeArea insets;  // a notch and a home bar; the world's fit ignores them
  float pixelsPerUnit;
  // The subtitle line: 662 x 120 reference pixels, its centre 155 left of the middle and 94
  // below the top of the safe area, at the canvas's scale min(width / 1080, height / 1920).
  ScreenRect subtitle;
};
void PrintTo(const Phone& p, std::ostream* os) { *os << p.name; }

const Phone kPhones[] = {
    // Scale 1: centre (540 - 155, 132 + 94).
    {"TallPhone", 1080, 2340, {132, 0, 63, 0}, 96, {54, 166, 662, 120}},
    // Scale 2/3: centre (360 - 103.33, 62.67), 441.33 x 80.
    {"ShortPhone", 720, 1280, {}, 64, {36, 22.67f, 441.33f, 80}},
    // Scale 16/15: centre (768 - 165.33, 48 + 100.27), 706.13 x 128.
    {"Tablet", 1536, 2048, {48, 0, 40, 0}, 102.4f, {249.6f, 84.27f, 706.13f, 128}},
    // Scale 9/16: centre (1170 - 87.19, 52.88), 372.38 x 67.5.
    {"OnItsSide", 2340, 1080, {0, 132, 63, 132}, 54, {896.63f, 19.13f, 372.38f, 67.5f}},
};

// Where a touch is tried inside a rectangle: its centre, and near each corner and each edge's
// middle, a tenth of the way in.
constexpr float kTried[] = {0.1f, 0.5f, 0.9f};

// The point at (u, v) of a quad given by its corners (top-left, top-right, bottom-right,
// bottom-left).
Vec2 PointIn(const Vec2 c[4], float u, float v) {
  const Vec2 top{c[0].x + u * (c[1].x - c[0].x), c[0].y + u * (c[1].y - c[0].y)};
  const Vec2 bottom{c[3].x + u * (c[2].x - c[3].x), c[3].y + u * (c[2].y - c[3].y)};
  return {top.x + v * (bottom.x - top.x), top.y + v * (bottom.y - top.y)};
}

// A collider that does something when pressed; one alone only keeps touches from what lies
// under it.
bool Answers(const GameObject& object) {
  if (object.GetComponent<PressEvents>()) return true;
  for (const auto& c : object.components())
    if (dynamic_cast<const PointerHandler*>(c.get())) return true;
  return false;
}

constexpr float kSlack = 0.5f;  // pixels of rounding

Selectable* ControlAt(GameObject* object) {
  for (GameObject* o = object; o; o = o->parent()) {
    if (auto* control = o->GetComponent<Selectable>()) return control;
    if (o->GetComponent<Canvas>()) return nullptr;
  }
  return nullptr;
}

Vec2 Centre(const Vec2 corners[4]) {
  return {(corners[0].x + corners[1].x + corners[2].x + corners[3].x) / 4,
          (corners[0].y + corners[1].y + corners[2].y + corners[3].y) / 4};
}

template <class T>
void Gather(GameObject& object, std::vector<T*>& out) {
  if (!object.IsAlive() || !object.activeSelf()) return;
  for (const auto& c : object.components())
    if (auto* t = dynamic_cast<T*>(c.get()); t && t->IsAlive() && t->enabled()) out.push_back(t);
  for (const auto& child : object.children()) Gather(*child, out);
}

class ScreenScene : public test::DefaultScene, public ::testing::WithParamInterface<Phone> {
 protected:
  void SetUp() override {
    session.headlessPlatform().SetScreen(
        {.width = GetParam().width, .height = GetParam().height, .safeArea = GetParam().insets});
    DefaultScene::SetUp();
    Run({"frames 2"});
  }

  GameObject* HitAt(Vec2 p) { return scene().System<EventSystem>().HitTestAt(p.x, p.y); }
  std::string PathOf(const GameObject* o) { return o ? o->Path() : "nothing"; }

  void ExpectInside(const ScreenRect& r, const std::string& what) {
    EXPECT_GE(r.x, -kSlack) << what;
    EXPECT_GE(r.y, -kSlack) << what;
    EXPECT_LE(r.x + r.width, GetParam().width + kSlack) << what;
    EXPECT_LE(r.y + r.height, GetParam().height + kSlack) << what;
    EXPECT_GT(r.width, 0) << what;
    EXPECT_GT(r.height, 0) << what;
  }

  // The world point's pixel with the camera at rest.
  Vec2 Pixel(float x, float y) const {
    return {GetParam().width / 2.0f + x * GetParam().pixelsPerUnit,
            GetParam().height / 2.0f - (y - 5) * GetParam().pixelsPerUnit};
  }
  void ExpectCamera() {
    Camera* camera = Camera::MainOf(scene());
    ASSERT_NE(camera, nullptr);
    const Vec3 at = camera->transform().position();
    EXPECT_NEAR(at.x, 0, 1e-4);
    EXPECT_NEAR(at.y, 5, 1e-4);
    EXPECT_FLOAT_EQ(camera->orthographicSize(), 10);
  }
  const DrawItem* Item(const DrawList& list, const std::string& path) {
    for (const DrawItem& item : list.items)
      if (item.object && item.object->Path() == path) return &item;
    ADD_FAILURE() << path << " is not drawn";
    return nullptr;
  }
  // The item's centre and size against the world box by hand, `width` x `height` world units
  // about (x, y).
  void ExpectWorldBox(const DrawList& list, const std::string& path, float x, float y, float width,
                      float height) {
    const DrawItem* item = Item(list, path);
    if (!item) return;
    const Vec2 centre = Pixel(x, y);
    const float ppu = GetParam().pixelsPerUnit;
    EXPECT_NEAR(item->bounds.x + item->bounds.width / 2, centre.x, kSlack) << path;
    EXPECT_NEAR(item->bounds.y + item->bounds.height / 2, centre.y, kSlack) << path;
    EXPECT_NEAR(item->bounds.width, width * ppu, kSlack) << path;
    EXPECT_NEAR(item->bounds.height, height * ppu, kSlack) << path;
    ExpectInside(item->bounds, path);
  }

  // Every control a person can use now and every pressable world object: on the screen,
  // and a touch anywhere inside it reaches it. `apart` is a part of the world out of play in this
  // state, whose colliders are left out.
  void ExpectEverythingTouchable(const std::string& state, const std::string& apart = "") {
    std::vector<Selectable*> controls;
    std::vector<BoxCollider2D*> colliders;
    for (const auto& root : scene().roots()) {
      Gather(*root, controls);
      Gather(*root, colliders);
    }
    int checked = 0;
    for (Selectable* control : controls) {
      const Canvas* canvas = Canvas::Of(control->gameObject());
      const GraphicRaycaster* raycaster = canvas ? canvas->raycaster() : nullptr;
      if (!control->interactable || !raycaster || !raycaster->isActiveAndEnabled()) continue;
      const std::string what = state + ": " + control->gameObject()->Path();
      Vec2 corners[4];
      ASSERT_TRUE(ScreenCornersOf(*control->gameObject(), scene().screen(), corners)) << what;
      ScreenRect rect;
      ScreenRectOf(*control->gameObject(), scene().screen(), &rect);
      ExpectInside(rect, what);
      for (float u : kTried)
        for (float v : kTried) {
          GameObject* hit = HitAt(PointIn(corners, u, v));
          EXPECT_EQ(ControlAt(hit), control)
              << what << " is covered at (" << u << ", " << v << ") by " << PathOf(hit);
        }
      ++checked;
    }
    if (ColliderRaycasterState(scene()) != RaycasterState::On) return;
    ExpectCamera();  // the pixels below are worked out for the camera at rest
    for (BoxCollider2D* box : colliders) {
      GameObject* object = box->gameObject();
      if (!Answers(*object) || (!apart.empty() && object->Path().starts_with(apart))) continue;
      const std::string what = state + ": " + object->Path();
      const Mat4 world = object->transform().WorldMatrix();
      Vec2 corners[4];
      const float hx = box->size.x / 2, hy = box->size.y / 2;
      const Vec2 local[4] = {{-hx, hy}, {hx, hy}, {hx, -hy}, {-hx, -hy}};
      for (int i = 0; i < 4; ++i) {
        const Vec3 p =
            world.TransformPoint({box->offset.x + local[i].x, box->offset.y + local[i].y, 0});
        corners[i] = Pixel(p.x, p.y);
      }
      float left = corners[0].x, right = left, top = corners[0].y, bottom = top;
      for (const Vec2& c : corners) {
        left = std::min(left, c.x), right = std::max(right, c.x);
        top = std::min(top, c.y), bottom = std::max(bottom, c.y);
      }
      ExpectInside({left, top, right - left, bottom - top}, what);
      for (float u : kTried)
        for (float v : kTried) {
          GameObject* hit = HitAt(PointIn(corners, u, v));
          EXPECT_EQ(hit, object)
              << what << " is covered at (" << u << ", " << v << ") by " << PathOf(hit);
        }
      ++checked;
    }
    EXPECT_GT(checked, 0) << state;
  }

  // The device's image rests wholly above the screen (at y 25) until it opens.
  void ExpectDeviceParked(const DrawList& list) {
    const DrawItem* body = Item(list, "/World/Device/Img");
    if (!body) return;
    EXPECT_LE(body->bounds.y + body->bounds.height, 0) << "the device is out of sight";
  }
};

INSTANTIATE_TEST_SUITE_P(Screens, ScreenScene, ::testing::ValuesIn(kPhones),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(ScreenScene, AtStart) {
  ExpectEverythingTouchable("at start", "/World/Device/Img");
  DrawList list;
  BuildDrawList(scene(), list);
  ExpectDeviceParked(list);
  // The background fills the screen behind the world.
  const DrawItem* background = Item(list, "/BackCanvas/Background");
  ASSERT_NE(background, nullptr);
  EXPECT_LT(background->canvasOrder, 0);
  EXPECT_EQ(&list.items.front(), background);
}

TEST_P(ScreenScene, WithTheDeviceOpen) {
  Run({"click /Canvas/OpenDevice", "wait 1"});
  ExpectEverythingTouchable("device open");
  DrawList list;
  BuildDrawList(scene(), list);
  // The body: 240 x 300 pixels at 100 a unit, scaled 1.6, about (0, 4.9).
  ExpectWorldBox(list, "/World/Device/Img", 0, 4.9f, 3.84f, 4.8f);
  // The lens: a 1.48 quad 0.28 above the body's centre, both scaled 1.6 with it.
  ExpectWorldBox(list, "/World/Device/Img/Lens", 0, 4.9f + 0.28f * 1.6f, 2.368f, 2.368f);
  // The lens in the snapshot: its gradient shader with the colours and glow it has now.
  const nlohmann::json shot = SnapshotJson(list);
  int lenses = 0;
  for (const auto& item : shot["items"]) {
    if (item["object"] != "/World/Device/Img/Lens") continue;
    ++lenses;
    EXPECT_EQ(item["kind"], "mesh");
    EXPECT_EQ(item["shader"], "lensGradient");
    EXPECT_EQ(item["material"]["shader"], "lensGradient");
    EXPECT_TRUE(item["material"]["colors"].contains("_GradientColorA"));
    EXPECT_TRUE(item["material"]["colors"].contains("_GradientColorB"));
    EXPECT_TRUE(item["material"]["floats"]["_GlowIntensity"].is_number());
  }
  EXPECT_EQ(lenses, 1);

  // A press brings the first figure onto its anchor at (0, 10.2); a voice line its subtitle.
  Run({"press /World/Device/Img/Button", "release", "wait 2.5", "click /Canvas/Voice", "frames 1"});
  BuildDrawList(scene(), list);
  // The figure: 200 x 300 pixels at 100 a unit on the anchor's scale 2, bobbing up to 0.05
  // of its own units (0.1 world units) above the anchor.
  const DrawItem* figure = Item(list, "/World/Device/CharPos/Kaelo(Clone)");
  if (figure) {
    const float ppu = GetParam().pixelsPerUnit;
    const Vec2 anchor = Pixel(0, 10.2f);
    const float centreY = figure->bounds.y + figure->bounds.height / 2;
    EXPECT_NEAR(figure->bounds.x + figure->bounds.width / 2, anchor.x, kSlack);
    EXPECT_LE(centreY, anchor.y + kSlack);
    EXPECT_GE(centreY, anchor.y - 0.1f * ppu - kSlack);
    EXPECT_NEAR(figure->bounds.width, 4 * ppu, kSlack);
    EXPECT_NEAR(figure->bounds.height, 6 * ppu, kSlack);
    ExpectInside(figure->bounds, "the figure");
  }
  const DrawItem* subtitle = Item(list, "/Canvas/Subtitle");
  if (subtitle) {
    EXPECT_FALSE(subtitle->text.empty());
    const ScreenRect& expected = GetParam().subtitle;
    EXPECT_NEAR(subtitle->bounds.x, expected.x, kSlack);
    EXPECT_NEAR(subtitle->bounds.y, expected.y, kSlack);
    EXPECT_NEAR(subtitle->bounds.width, expected.width, kSlack);
    EXPECT_NEAR(subtitle->bounds.height, expected.height, kSlack);
    ExpectInside(subtitle->bounds, "the subtitle");
  }
  ExpectEverythingTouchable("with a figure and a subtitle");
}

TEST_P(ScreenScene, WithTheSettingsOpen) {
  Run({"toggle /Canvas/SettingsButton on", "frames 1"});
  ASSERT_TRUE(scene().FindPath("/Canvas/Settings/Panel")->activeInHierarchy());
  ExpectEverythingTouchable("settings open", "/World/Device/Img");

  // A finger along the volume slider (0 … 1): pressed a quarter along, lifted at three
  // quarters, on its middle line.
  GameObject* volume = scene().FindPath("/Canvas/Settings/Panel/VolumeSlider");
  ASSERT_NE(volume, nullptr);
  Vec2 c[4];
  ASSERT_TRUE(ScreenCornersOf(*volume, scene().screen(), c));
  const auto along = [&](float t) {
    return Vec2{Lerp((c[0].x + c[3].x) / 2, (c[1].x + c[2].x) / 2, t),
                Lerp((c[0].y + c[3].y) / 2, (c[1].y + c[2].y) / 2, t)};
  };
  EventSystem& events = scene().System<EventSystem>();
  events.PointerDownAt(along(0.25f).x, along(0.25f).y);
  Run({"frames 1"});
  EXPECT_NEAR(volume->GetComponent<Slider>()->value(), 0.25f, 1e-4);
  events.PointerMoveAt(along(0.75f).x, along(0.75f).y);
  events.PointerUpAt(along(0.75f).x, along(0.75f).y);
  Run({"frames 1"});
  EXPECT_NEAR(volume->GetComponent<Slider>()->value(), 0.75f, 1e-4);
}

TEST_P(ScreenScene, WithTheRingOpen) {
  Run({"click /Canvas/OpenDevice", "wait 1", "click /Canvas/RingOpen", "wait 0.5"});
  // The ring stands in the device's place; the device waits above the screen meanwhile.
  ExpectEverythingTouchable("ring open", "/World/Device/Img");
  DrawList list;
  BuildDrawList(scene(), list);
  ExpectDeviceParked(list);
}

TEST_P(ScreenScene, WithTheCardWallOpen) {
  Run({"click /Canvas/OpenDevice", "wait 1", "click /Canvas/RingOpen", "wait 0.5",
       "click /World/Device/Huan/Icon1", "wait 3", "press /World/Device/Img/Button", "release",
       "wait 3", "press /World/Device/Img/Button", "release", "wait 2"});
  std::vector<BoxCollider2D*> colliders;
  Gather(*scene().FindPath("/World/Wall/Ani"), colliders);
  const auto cardCount = std::count_if(colliders.begin(), colliders.end(),
                                       [](BoxCollider2D* box) { return Answers(*box->gameObject()); });
  EXPECT_EQ(cardCount, 58) << "every card of the roster is up";
  // The wall's backdrop hides the device and takes the touches between the cards; only the
  // cards and the controls answer.
  ExpectEverythingTouchable("wall open", "/World/Device");

  // The snapshot names each card's layer and picture.
  DrawList list;
  BuildDrawList(scene(), list);
  const nlohmann::json shot = SnapshotJson(list);
  int cards = 0;
  for (const auto& item : shot["items"]) {
    if (!item["object"].is_string()) continue;
    const std::string path = item["object"];
    if (!path.starts_with("/World/Wall/Ani/Group")) continue;
    ++cards;
    EXPECT_EQ(item["layer"], "Card") << path;
    EXPECT_EQ(item["sprite"], "Image/Card/" + path.substr(path.rfind('/') + 1)) << path;
  }
  EXPECT_EQ(cards, 58);

  // Big enough to read its name: a card stands at least 8% of the screen's shorter side high
  // (11% on a portrait phone, where the wall is as wide as the screen; a phone on its side
  // stands the rows in two columns to get there), and stays wholly on the screen in the
  // camera's fusion pose, turned and drawn back.
  const float shorter = static_cast<float>(std::min(GetParam().width, GetParam().height));
  auto cardsDrawn = [&](const std::string& pose) {
    DrawList drawn;
    BuildDrawList(scene(), drawn);
    int n = 0;
    for (const DrawItem& item : drawn.items) {
      if (!item.object || !item.object->Path().starts_with("/World/Wall/Ani/Group")) continue;
      ++n;
      const std::string what = pose + ": " + item.object->Path();
      EXPECT_GE(item.bounds.height, 0.08f * shorter) << what << " is too small to read";
      ExpectInside(item.bounds, what);
    }
    EXPECT_EQ(n, 58) << pose;
  };
  cardsDrawn("at rest");
  Run({"call @CameraShake CameraShake.Card1Move", "wait 1.3"});
  cardsDrawn("in the fusion pose");
}

TEST_P(ScreenScene, WhileAVideoPlaysOnlyItsSkipControlAnswers) {
  Run({"click /Canvas/OpenDevice", "wait 1",
       "call /Managers/VideoManager VideoManager.PlayVideo2 Kaelo", "wait 0.5"});
  DrawList list;
  BuildDrawList(scene(), list);
  // Drawn: the black screen, the picture on it and the skip control, nothing of what lies
  // under the screen. The picture keeps its 9:16 shape, as large as the screen holds it,
  // centred: the rest of the screen is the black bands.
  ASSERT_GE(list.items.size(), 3u);
  EXPECT_EQ(PathOf(list.items[0].object), "/VideoCanvas/Screen");
  EXPECT_EQ(list.items[0].color, (Color{0, 0, 0, 1}));
  ASSERT_EQ(list.items[1].kind, DrawKind::Video) << "the video is drawn";
  for (size_t i = 2; i < list.items.size(); ++i)
    EXPECT_TRUE(PathOf(list.items[i].object).starts_with("/VideoCanvas/Screen/Skip"))
        << PathOf(list.items[i].object) << " shows while the video plays";
  const ScreenRect& picture = list.items[1].bounds;
  const float w = GetParam().width, h = GetParam().height;
  EXPECT_NEAR(picture.width, std::min(w, h * 9 / 16), kSlack);
  EXPECT_NEAR(picture.height, std::min(h, w * 16 / 9), kSlack);
  EXPECT_NEAR(picture.x + picture.width / 2, w / 2, kSlack);
  EXPECT_NEAR(picture.y + picture.height / 2, h / 2, kSlack);

  GameObject* skip = scene().FindPath("/VideoCanvas/Screen/Skip");
  ASSERT_NE(skip, nullptr);
  Vec2 corners[4];
  ASSERT_TRUE(ScreenCornersOf(*skip, scene().screen(), corners));
  ScreenRect rect;
  ScreenRectOf(*skip, scene().screen(), &rect);
  ExpectInside(rect, "the skip control");
  const Vec2 skipAt = Centre(corners);
  EXPECT_EQ(ControlAt(HitAt(skipAt)), skip->GetComponent<Selectable>());

  // Everything the main canvas and the world would answer to now meets the video's screen.
  std::vector<Selectable*> controls;
  Gather(*scene().FindPath("/Canvas"), controls);
  std::vector<BoxCollider2D*> colliders;
  Gather(*scene().FindPath("/World"), colliders);
  ASSERT_FALSE(controls.empty());
  for (Selectable* control : controls) {
    if (!ScreenCornersOf(*control->gameObject(), scene().screen(), corners)) continue;
    GameObject* hit = HitAt(Centre(corners));
    EXPECT_EQ(PathOf(hit), "/VideoCanvas/Screen") << control->gameObject()->Path();
  }
  for (BoxCollider2D* box : colliders) {
    const Vec3 p = box->gameObject()->transform().position();
    EXPECT_EQ(PathOf(HitAt(Pixel(p.x, p.y))), "/VideoCanvas/Screen") << box->gameObject()->Path();
  }

  // A finger on the skip control ends the video and gives the app its touches back.
  scene().System<EventSystem>().PointerDownAt(skipAt.x, skipAt.y);
  Run({"frames 1"});
  scene().System<EventSystem>().PointerUpAt(skipAt.x, skipAt.y);
  Run({"frames 1"});
  EXPECT_FALSE(scene().FindPath("/VideoCanvas/Screen")->activeSelf());
  EXPECT_TRUE(scene().FindPath("/Canvas")->GetComponent<GraphicRaycaster>()->enabled());
}

}  // namespace
