// Layout in screen terms: the world camera's fit rule, canvas scaling and the rectangles of
// UI objects at three screens (a tall phone, a short phone, a tablet). Every expected
// rectangle is worked out by hand from the fixture's numbers; the working is in the comments.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/CameraView.h"
#include "Engine/Render/Renderer.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

namespace eng {
namespace {

constexpr float kPixel = 0.01f;  // a hundredth of a pixel

const ScreenInfo kTall{1080, 2340, {}};    // 9:19.5
const ScreenInfo kShort{720, 1280, {}};    // 9:16
const ScreenInfo kTablet{1536, 2048, {}};  // 3:4

void ExpectRect(const ScreenRect& got, const ScreenRect& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, kPixel) << what;
  EXPECT_NEAR(got.y, want.y, kPixel) << what;
  EXPECT_NEAR(got.width, want.width, kPixel) << what;
  EXPECT_NEAR(got.height, want.height, kPixel) << what;
}

void ExpectPoint(Vec2 got, Vec2 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, kPixel) << what;
  EXPECT_NEAR(got.y, want.y, kPixel) << what;
}

// --- the world camera

// Size 10 at (0, 5): the reference rectangle is x ±5.625, y -5 … 15. Pixels per unit are
// min(width / 11.25, height / 20): tall 96 (height 2340 / 96 / 2 = 12.1875 units each way),
// short 64 (exactly the reference), tablet 102.4 (width 1536 / 102.4 / 2 = 7.5).
// The wall's outer card edges at x ±5.48 land at centre ± 5.48 * ppu.
TEST(CameraFit, TheReferenceRectangleAndTheOuterCardsAreOnEveryScreen) {
  struct Case {
    const char* name;
    ScreenInfo screen;
    float ppu, halfWidth, halfHeight;
    float cardLeft, cardRight;  // screen x of the world x -5.48 and 5.48
    float topOfReference;       // screen y of the world y 15
  } cases[] = {
      {"tall phone", kTall, 96, 5.625f, 12.1875f, 540 - 526.08f, 540 + 526.08f, 1170 - 960},
      {"short phone", kShort, 64, 5.625f, 10, 360 - 350.72f, 360 + 350.72f, 0},
      {"tablet", kTablet, 102.4f, 7.5f, 10, 768 - 561.152f, 768 + 561.152f, 0},
  };
  for (const Case& c : cases) {
    const CameraView view = ViewAt({0, 5, -10}, {}, 10, c.screen);
    EXPECT_NEAR(view.pixelsPerUnit, c.ppu, 1e-3f) << c.name;
    EXPECT_NEAR(view.halfExtents.x, c.halfWidth, 1e-4f) << c.name;
    EXPECT_NEAR(view.halfExtents.y, c.halfHeight, 1e-4f) << c.name;
    const Vec2 left = WorldToScreen(view, {-5.48f, 0, 0});
    const Vec2 right = WorldToScreen(view, {5.48f, 0, 0});
    EXPECT_NEAR(left.x, c.cardLeft, kPixel) << c.name;
    EXPECT_NEAR(right.x, c.cardRight, kPixel) << c.name;
    EXPECT_GE(left.x, 0) << c.name;
    EXPECT_LE(right.x, c.screen.width) << c.name;
    EXPECT_NEAR(WorldToScreen(view, {0, 15, 3}).y, c.topOfReference, kPixel)
        << c.name << ": depth changes nothing";
    ExpectPoint(WorldToScreen(view, {0, 5, 0}), {c.screen.width / 2.0f, c.screen.height / 2.0f},
                c.name);
  }
}

// A camera rolled 90 degrees about z: its right is world up, its up is world left. So the
// world point one unit right of it, (1, 5), is one unit below the centre on the screen:
// short phone (360, 640 + 64). And back onto the z = 0 plane from there.
TEST(CameraFit, ARolledCameraTurnsThePictureAndMapsBack) {
  const CameraView view = ViewAt({0, 5, -10}, Quat::FromEuler({0, 0, 90}), 10, kShort);
  EXPECT_NEAR(view.rollDegrees, 90, 1e-3f);
  ExpectPoint(WorldToScreen(view, {1, 5, 0}), {360, 704}, "right of the camera");
  ExpectPoint(WorldToScreen(view, {0, 6, 0}), {424, 640}, "above the camera");
  const Vec3 back = ScreenToWorld(view, {360, 704});
  EXPECT_NEAR(back.x, 1, 1e-4f);
  EXPECT_NEAR(back.y, 5, 1e-4f);
  EXPECT_EQ(back.z, 0);
}

// Unusable sizes fall back to the default size 5 (short phone: 720 / 5.625 = 128 per unit);
// a screen of no size counts as one pixel. Nothing divides by zero.
TEST(CameraFit, UnusableSizesFallBack) {
  for (float size : {0.f, -3.f, std::numeric_limits<float>::quiet_NaN()})
    EXPECT_NEAR(ViewAt({}, {}, size, kShort).pixelsPerUnit, 128, 1e-3f) << size;
  const CameraView none = ViewAt({}, {}, 10, ScreenInfo{0, -5, {}});
  EXPECT_EQ(none.screenWidth, 1);
  EXPECT_EQ(none.screenHeight, 1);
  EXPECT_GT(none.pixelsPerUnit, 0);
}

TEST(CameraFit, ViewOfReadsTheCameraObject) {
  Scene scene(1);
  GameObject* object = scene.CreateObject("Camera", nullptr, true);
  object->transform().SetLocalPosition({2, 5, -10});
  auto* camera = object->AddComponent<Camera>();
  camera->SetOrthographicSize(10);
  const CameraView view = ViewOf(*camera, kTall);
  EXPECT_NEAR(view.pixelsPerUnit, 96, 1e-3f);
  ExpectPoint(WorldToScreen(view, {2, 5, 0}), {540, 1170}, "the camera's own point is the centre");
}

// --- canvas scaling
// Reference 1080 x 1920 unless a case says otherwise. Width ratios: tall 1, short 2/3,
// tablet 1536/1080 = 1.42222; height ratios: tall 1.21875, short 2/3, tablet 2048/1920 =
// 1.06667. A setting that gives no usable scale warns once however often the scaler is
// asked, and scales by 1 (a match outside 0 … 1 is held to it: 7 reads as height).
TEST(CanvasScaling, EachModeAtEachScreen) {
  constexpr Vec2 kReference{1080, 1920};
  struct Case {
    const char* name;
    CanvasScaleMode mode;
    float factor, match;
    Vec2 reference;
    ScreenInfo screen;
    float scale;
    int warnings;
  } cases[] = {
      {"constant", CanvasScaleMode::ConstantPixelSize, 2, 0, kReference, kTablet, 2, 0},
      {"width", CanvasScaleMode::ScaleWithScreenSize, 1, 0, kReference, kTablet, 1.42222f, 0},
      {"height", CanvasScaleMode::ScaleWithScreenSize, 1, 1, kReference, kTablet, 1.06667f, 0},
      // sqrt(1.42222 * 1.06667) = sqrt(1.51704)
      {"half and half", CanvasScaleMode::ScaleWithScreenSize, 1, 0.5f, kReference, kTablet,
       1.23168f, 0},
      {"height, tall", CanvasScaleMode::ScaleWithScreenSize, 1, 1, kReference, kTall, 1.21875f, 0},
      {"expand, tall", CanvasScaleMode::Expand, 1, 0, kReference, kTall, 1, 0},
      {"expand, short", CanvasScaleMode::Expand, 1, 0, kReference, kShort, 0.66667f, 0},
      {"expand, tablet", CanvasScaleMode::Expand, 1, 0, kReference, kTablet, 1.06667f, 0},
      {"shrink, tall", CanvasScaleMode::Shrink, 1, 0, kReference, kTall, 1.21875f, 0},
      {"shrink, tablet", CanvasScaleMode::Shrink, 1, 0, kReference, kTablet, 1.42222f, 0},
      {"negative factor", CanvasScaleMode::ConstantPixelSize, -1, 0, kReference, kTall, 1, 1},
      {"no reference width", CanvasScaleMode::Expand, 1, 0, {0, 1920}, kTablet, 1, 1},
      {"endless reference height",
       CanvasScaleMode::Shrink,
       1,
       0,
       {1080, std::numeric_limits<float>::infinity()},
       kTablet,
       1,
       1},
      {"match beyond 1", CanvasScaleMode::ScaleWithScreenSize, 1, 7, kReference, kTall, 1.21875f,
       1},
  };
  for (const Case& c : cases) {
    LogCapture log;
    CanvasScaler scaler;
    scaler.scaleMode = c.mode;
    scaler.scaleFactor = c.factor;
    scaler.matchWidthOrHeight = c.match;
    scaler.referenceResolution = c.reference;
    EXPECT_NEAR(scaler.ScaleOn(c.screen), c.scale, 1e-4f) << c.name;
    EXPECT_NEAR(scaler.ScaleOn(c.screen), c.scale, 1e-4f) << c.name << ", asked again";
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warnings) << c.name;
  }
}

// A camera given a size of nothing refuses it with a warning and keeps its own.
TEST(CameraFit, ASizeOfNothingIsRefused) {
  LogCapture log;
  Camera camera;
  camera.SetOrthographicSize(10);
  camera.SetOrthographicSize(0);
  EXPECT_EQ(camera.orthographicSize(), 10);
  EXPECT_EQ(log.Count(LogLevel::Warning), 1);
}

// --- rectangles
// The canvas expands a 1080 x 1920 reference: scale 1 on the tall phone (canvas 1080 x 2340),
// 2/3 on the short one (1080 x 1920), 16/15 on the tablet (1440 x 1920). A canvas point
// (x, y) is on the screen at (W/2 + x s, H/2 - y s).
class ScreenLayout : public test::SceneFixture {
 protected:
  void LoadFixture() {
    const auto file = dir.Write("layout.scene.json", R"({"objects": [
      {"name": "Canvas", "components": [{"type": "Canvas"},
        {"type": "CanvasScaler", "scaleMode": "expand", "referenceResolution": [1080, 1920]}],
       "children": [
        {"name": "Corner", "components": [{"type": "RectTransform", "anchorMin": [1, 1],
           "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [200, 100],
           "anchoredPosition": [-20, -30]}],
         "children": [{"name": "Filler"}]},
        {"name": "Bar", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
           "anchorMax": [1, 0], "pivot": [0.5, 0], "sizeDelta": [-40, 150],
           "anchoredPosition": [0, 10]}],
         "children": [{"name": "Button", "scale": [0.5, 0.5, 1], "components": [
           {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
            "sizeDelta": [120, 120]}]},
          {"name": "Pinned", "components": [{"type": "SafeAreaPanel"},
           {"type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
            "sizeDelta": [100, 100]}]}]},
        {"name": "Row", "components": [{"type": "RowLayout", "cellSize": [160, 160], "spacing": 40},
          {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
           "sizeDelta": [800, 200]}],
         "children": [{"name": "A"}, {"name": "B", "active": false}, {"name": "C"}]},
        {"name": "Tilted", "position": [100, 0, 0], "rotation": [0, 0, 90], "components": [
          {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
           "sizeDelta": [200, 100]}]},
        {"name": "Safe", "components": [{"type": "SafeAreaPanel"}], "children": [
          {"name": "TopBar", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
             "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 120]}]},
          {"name": "Sheet", "components": [{"type": "RectTransform", "anchorMin": [0.5, 0],
             "anchorMax": [0.5, 1], "pivot": [0.5, 1], "sizeDelta": [600, -400],
             "maxSize": [0, 1600], "anchoredPosition": [0, -100]}]}]}]},
      {"name": "Loose", "components": [{"type": "RectTransform"}]}]})");
    std::string error;
    ASSERT_TRUE(LoadScene(*scene, file, &error)) << error;
  }
  ScreenRect RectOf(const char* path, const ScreenInfo& screen) {
    ScreenRect r;
    const GameObject* object = scene->FindPath(path);
    EXPECT_TRUE(object && ScreenRectOf(*object, screen, &r)) << path;
    return r;
  }
  test::TempDir dir;
};

TEST_F(ScreenLayout, RectanglesAtThreeScreens) {
  LoadFixture();
  // Insets of 90 top, 60 bottom, 30 each side (screen pixels) on every screen.
  const SafeArea insets{90, 30, 60, 30};
  struct Case {
    const char* path;
    ScreenRect tall, shortPhone, tablet;
  } cases[] = {
      // Top-right corner, pivot there, 20 in and 30 down. Tall: pivot (520, 1140), rect
      // x 320…520, y 1040…1140. Short: pivot (520, 930). Tablet: pivot (700, 930).
      {"/Canvas/Corner",
       {860, 30, 200, 100},
       {573.333f, 20, 133.333f, 66.667f},
       {1301.333f, 32, 213.333f, 106.667f}},
      // No rect transform: it fills its parent.
      {"/Canvas/Corner/Filler",
       {860, 30, 200, 100},
       {573.333f, 20, 133.333f, 66.667f},
       {1301.333f, 32, 213.333f, 106.667f}},
      // Stretched along the bottom: the width less 40, 150 high, 10 above the bottom edge.
      // Tall: x -520…520, y -1160…-1010. Short: y -950…-800. Tablet: x -700…700.
      {"/Canvas/Bar",
       {20, 2180, 1040, 150},
       {13.333f, 1173.333f, 693.333f, 100},
       {21.333f, 1877.333f, 1493.333f, 160}},
      // 120 square at the bar's centre (tall y -1085, others -875), scaled by half.
      {"/Canvas/Bar/Button",
       {510, 2225, 60, 60},
       {340, 1203.333f, 40, 40},
       {736, 1925.333f, 64, 64}},
      // 120 high along the top of the safe area: insets are screen pixels, so the bar
      // starts 90 down and 30 in on every screen; 120 units are 80 px short, 128 tablet.
      {"/Canvas/Safe/TopBar", {30, 90, 1020, 120}, {30, 90, 660, 80}, {30, 90, 1476, 128}},
      // Hung 100 units under the safe area's top, its height the safe area's less 400 units
      // but never more than 1600: tall 2190 - 400 = 1790 is held to 1600 (from y 190); short
      // (1130 px = 1695 units) 1295 units, 863.333 px from y 156.667; tablet (1898 px =
      // 1779.375 units) 1379.375 units, 1471.333 px from y 196.667.
      {"/Canvas/Safe/Sheet",
       {240, 190, 600, 1600},
       {160, 156.667f, 400, 863.333f},
       {448, 196.667f, 640, 1471.333f}},
      // Pinned to the safe area's top-right corner though it hangs under the bottom bar.
      // Short: the safe area's corner is canvas (540 - 45, 960 - 135), 100 units are 66.667 px.
      {"/Canvas/Bar/Pinned",
       {950, 90, 100, 100},
       {623.333f, 90, 66.667f, 66.667f},
       {1399.333f, 90, 106.667f, 106.667f}},
  };
  for (const Case& c : cases) {
    for (auto [screen, want, name] :
         {std::tuple{kTall, c.tall, "tall"}, std::tuple{kShort, c.shortPhone, "short"},
          std::tuple{kTablet, c.tablet, "tablet"}}) {
      screen.safeArea = insets;
      ExpectRect(RectOf(c.path, screen), want, std::string(c.path) + " on the " + name + " screen");
    }
  }
}

// 200 x 100 turned a quarter turn about its centre, 100 right of the screen's centre (tall
// phone, scale 1, centre (540, 1170)). The local top-left (-100, 50) turns to (-50, -100),
// plus (100, 0): canvas (50, -100), screen (590, 1270); and so on round.
TEST_F(ScreenLayout, TurnedRectangleCornersAndTheirBox) {
  LoadFixture();
  Vec2 corners[4];
  ASSERT_TRUE(ScreenCornersOf(*scene->FindPath("/Canvas/Tilted"), kTall, corners));
  ExpectPoint(corners[0], {590, 1270}, "top-left");
  ExpectPoint(corners[1], {590, 1070}, "top-right");
  ExpectPoint(corners[2], {690, 1070}, "bottom-right");
  ExpectPoint(corners[3], {690, 1270}, "bottom-left");
  ExpectRect(RectOf("/Canvas/Tilted", kTall), {590, 1070, 100, 200}, "box");

  const GameObject& tilted = *scene->FindPath("/Canvas/Tilted");
  EXPECT_TRUE(ScreenPointInside(tilted, kTall, {640, 1100}));
  EXPECT_FALSE(ScreenPointInside(tilted, kTall, {600, 1060})) << "above the turned rectangle";
  tilted.transform().SetLocalScale({0, 1, 1});
  EXPECT_FALSE(ScreenPointInside(tilted, kTall, {640, 1170})) << "scaled to nothing";
}

// Two shown cells of 160 with 40 between: a row 360 wide centred at the tall phone's
// centre, x -180 … 180, so A at -180 … -20 and C at 20 … 180; y -80 … 80. Showing B makes
// it three: 560 wide, A -280, B -80, C 120 (left edges).
TEST_F(ScreenLayout, RowLayoutGivesShownChildrenCells) {
  LoadFixture();
  ExpectRect(RectOf("/Canvas/Row/A", kTall), {360, 1090, 160, 160}, "A of two");
  ExpectRect(RectOf("/Canvas/Row/C", kTall), {560, 1090, 160, 160}, "C of two");
  scene->FindPath("/Canvas/Row/B")->SetActive(true);
  ExpectRect(RectOf("/Canvas/Row/A", kTall), {260, 1090, 160, 160}, "A of three");
  ExpectRect(RectOf("/Canvas/Row/B", kTall), {460, 1090, 160, 160}, "B of three");
  ExpectRect(RectOf("/Canvas/Row/C", kTall), {660, 1090, 160, 160}, "C of three");
}

// Insets larger than the screen leave a safe area of no size in the middle, never a
// negative one; negative insets count as none.
TEST_F(ScreenLayout, SafeAreaNeverTurnsInsideOut) {
  LoadFixture();
  ScreenInfo screen = kTall;
  screen.safeArea = {2000, -50, 2000, 1500};
  const ScreenRect safe = RectOf("/Canvas/Safe", screen);
  EXPECT_GE(safe.width, 0);
  EXPECT_GE(safe.height, 0);
  // Left 1500, right none: x collapses to the middle of 1500 … 1080, i.e. 1290; y to 1170.
  ExpectRect(safe, {1290, 1170, 0, 0}, "collapsed");
}

TEST_F(ScreenLayout, MappingBetweenScreenAndCanvas) {
  LoadFixture();
  const Canvas& canvas = *scene->FindPath("/Canvas")->GetComponent<Canvas>();
  // Short phone, scale 2/3: the top-left corner is canvas (-540, 960).
  ExpectPoint(ScreenToCanvas(canvas, kShort, {0, 0}), {-540, 960}, "to canvas");
  ExpectPoint(CanvasToScreen(canvas, kShort, {540, -960}), {720, 1280}, "to screen");
  ExpectPoint(CanvasToScreen(canvas, kTablet, {0, 0}), {768, 1024}, "centre");
}

// Only what hangs under a canvas has a place on the screen; an object moved by its
// transform moves its rectangle (anchoredPosition is the transform's local x and y).
TEST_F(ScreenLayout, PlacementNeedsACanvasAndFollowsTheTransform) {
  LoadFixture();
  ScreenRect r;
  EXPECT_FALSE(ScreenRectOf(*scene->FindPath("/Loose"), kTall, &r));
  GameObject& corner = *scene->FindPath("/Canvas/Corner");
  EXPECT_EQ(corner.GetComponent<RectTransform>()->anchoredPosition(), (Vec2{-20, -30}));
  corner.transform().SetLocalPosition({-120, -30, 0});
  ExpectRect(RectOf("/Canvas/Corner", kTall), {760, 30, 200, 100}, "moved 100 left");
}

// A 600 x 60 slider at the centre of the tall phone (scale 1): screen x 240 … 840,
// y 1140 … 1200. The fill stretches from the left edge to the value, the 60-wide handle
// stands on it: value at n of the range puts the fill's right edge and the handle's centre
// at 240 + 600 n.
TEST_F(ScreenLayout, SliderPartsFollowTheValueAndTheRange) {
  const auto file = dir.Write("slider.scene.json", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Volume", "components": [
        {"type": "RectTransform", "anchorMin": [0.5, 0.5], "anchorMax": [0.5, 0.5],
         "sizeDelta": [600, 60]},
        {"type": "Slider", "value": 2.5, "maxValue": 10,
         "fillRect": "/Canvas/Volume/Fill", "handleRect": "/Canvas/Volume/Handle"}],
       "children": [
        {"name": "Fill", "components": [{"type": "RectTransform", "anchorMax": [1, 1]}]},
        {"name": "Handle", "components": [{"type": "RectTransform", "sizeDelta": [60, 0]}]}]}]}]})");
  std::string error;
  ASSERT_TRUE(LoadScene(*scene, file, &error)) << error;
  Frames(1);
  auto* slider = scene->FindPath("/Canvas/Volume")->GetComponent<Slider>();
  ASSERT_NE(slider, nullptr);
  const auto expect = [&](float fillWidth, float handleLeft, const char* when) {
    ExpectRect(RectOf("/Canvas/Volume/Fill", kTall), {240, 1140, fillWidth, 60},
               std::string("fill, ") + when);
    ExpectRect(RectOf("/Canvas/Volume/Handle", kTall), {handleLeft, 1140, 60, 60},
               std::string("handle, ") + when);
  };
  expect(150, 360, "loaded at 2.5 of 10");
  slider->SetValue(10);
  expect(600, 810, "at the top of the range");
  slider->SetMaxValue(5);  // the value comes down to 5 with the range: still the top
  expect(600, 810, "range narrowed to 5");
  slider->SetValueWithoutNotify(2.5f);
  expect(300, 510, "halfway, without notice");
  slider->SetMaxValue(20);  // the value 2.5 stays; it is now an eighth of the range
  expect(75, 285, "range widened to 20");
  slider->SetMinValue(20);  // no width left: the parts go to the start
  expect(0, 210, "a range of no width");
}

TEST_F(ScreenLayout, TextFieldsLoadAndAWorldTextHasABox) {
  const auto file = dir.Write("text.scene.json", R"({"objects": [
    {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
      {"name": "Label", "components": [{"type": "Text", "text": "Hi", "font": "Fonts/Title",
        "fontSize": 48, "color": [1, 0.5, 0, 1], "alignment": "center",
        "verticalAlignment": "bottom", "wrap": false}]}]},
    {"name": "Sign", "position": [1, 2, 0], "scale": [2, 2, 1], "components": [
      {"type": "TextMesh", "text": "Go", "size": [4, 1], "anchor": [0.5, 0], "fontSize": 0.8}]}]})");
  std::string error;
  ASSERT_TRUE(LoadScene(*scene, file, &error)) << error;
  const Text* label = scene->FindPath("/Canvas/Label")->GetComponent<Text>();
  EXPECT_EQ(label->font, "Fonts/Title");
  EXPECT_EQ(label->fontSize, 48);
  EXPECT_EQ(label->color, (Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(label->alignment, TextAlign::Center);
  EXPECT_EQ(label->verticalAlignment, TextVerticalAlign::Bottom);
  EXPECT_FALSE(label->wrap);

  // A 4 x 1 box whose bottom middle is at the object: local x -2 … 2, y 0 … 1, then
  // scaled by 2 and moved to (1, 2): x -3 … 5, y 2 … 4.
  const TextMesh* sign = scene->FindPath("/Sign")->GetComponent<TextMesh>();
  Vec3 corners[4];
  ASSERT_TRUE(WorldCornersOf(*sign, corners));
  const Vec3 want[4] = {{-3, 4, 0}, {5, 4, 0}, {5, 2, 0}, {-3, 2, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners[i].x, want[i].x, 1e-5f) << i;
    EXPECT_NEAR(corners[i].y, want[i].y, 1e-5f) << i;
  }
  EXPECT_FLOAT_EQ(sign->fontSize, 0.8f);
}

}  // namespace
}  // namespace eng
