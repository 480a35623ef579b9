// The draw list: the order rule as a table of small scenes, where world and UI items land
// on the screen, the mask rule followed the way a stencil buffer would, a playing video,
// and the snapshot written from it.
//
// The world camera sits at the origin with orthographic size 5. On the default 1080 x 1920
// screen that is 192 pixels a world unit (1920 / 10, and 1080 / (10 · 9/16) the same), with
// world (0, 0) at pixel (540, 960). Test sprites are 100 pixels a unit.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Core/Transform.h"
#include "Engine/Drawing/DrawListBuilder.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Drawing/Snapshot.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"
#include "Engine/Video/VideoPlayer.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

namespace eng {
namespace {

class DrawWorld : public test::SceneFixture {
 protected:
  DrawWorld() {
    resources.AddSprite("Image/Test/Square", "square.png", 100, 100, {0.5f, 0.5f}, 100);
    resources.AddSprite("Image/Test/Feet", "feet.png", 100, 200, {0.5f, 0.f}, 100);
    resources.AddSprite("Image/Test/Bar", "bar.png", 200, 100, {0.5f, 0.5f}, 100);
    resources.Add("Video/Test/Clip", AssetKind::Video, "clip.webm", 2.0, 180, 320);
  }

  // A camera at the origin looking at z = 0, size 5, in the current scene.
  static Camera* AddCamera(Scene& in) {
    GameObject* object = in.CreateObject("Camera");
    object->transform().SetLocalPosition({0, 0, -10});
    auto* camera = object->AddComponent<Camera>();
    camera->SetOrthographicSize(5);
    return camera;
  }
  SpriteRenderer* AddSprite(GameObject* o, const char* sprite = "Image/Test/Square") {
    auto* r = o->AddComponent<SpriteRenderer>();
    r->SetSprite(resources.LoadSprite(sprite));
    return r;
  }
  static const DrawItem* Find(const DrawList& list, const std::string& name) {
    for (const DrawItem& item : list.items)
      if (item.object && item.object->name() == name) return &item;
    return nullptr;
  }
};

void ExpectRect(const DrawItem* item, ScreenRect expected, const std::string& what) {
  ASSERT_NE(item, nullptr) << what;
  EXPECT_NEAR(item->bounds.x, expected.x, 0.01) << what;
  EXPECT_NEAR(item->bounds.y, expected.y, 0.01) << what;
  EXPECT_NEAR(item->bounds.width, expected.width, 0.01) << what;
  EXPECT_NEAR(item->bounds.height, expected.height, 0.01) << what;
}

// --- the order rule

// One object of a small scene. Objects are made in the order given, each under `parent`
// (a root when null).
struct Piece {
  enum What { Canvas, Image, Sprite, Mesh } what = Sprite;
  const char* name = "";
  const char* parent = nullptr;
  const char* layer = "Default";
  int order = 0;
  int queue = 2000;  // a mesh's material
  CanvasRenderMode mode = CanvasRenderMode::ScreenOverlay;
  bool active = true, enabled = true;
};

struct Drawn {
  std::string name;
  int band;  // the item's canvasOrder
  friend bool operator==(const Drawn&, const Drawn&) = default;
};
void PrintTo(const Drawn& d, std::ostream* os) { *os << d.name << "@" << d.band; }

struct OrderCase {
  const char* what;
  std::vector<Piece> pieces;
  std::vector<Drawn> expected;  // in drawing order
};

using P = Piece;

class DrawOrder : public DrawWorld {
 protected:
  std::vector<Drawn> Build(const std::vector<Piece>& pieces) {
    Scene own(3);
    own.SetSortingLayers({"Back", "Default", "Front"});
    AddCamera(own);
    for (const Piece& p : pieces) {
      GameObject* parent = p.parent ? own.FindByName(p.parent) : nullptr;
      GameObject* o = own.CreateObject(p.name, parent, p.active);
      Component* c = nullptr;
      switch (p.what) {
        case Piece::Canvas: {
          auto* canvas = o->AddComponent<eng::Canvas>();
          canvas->renderMode = p.mode;
          canvas->sortingOrder = p.order;
          c = canvas;
          break;
        }
        case Piece::Image: c = o->AddComponent<eng::Image>(); break;
        case Piece::Sprite: {
          auto* r = AddSprite(o);
          r->SetSortingLayerName(p.layer);
          r->SetSortingOrder(p.order);
          c = r;
          break;
        }
        case Piece::Mesh: {
          auto* r = o->AddComponent<MeshRenderer>();
          auto material = std::make_shared<Material>("M");
          material->SetRenderQueue(p.queue);
          r->SetSharedMaterials({material});
          r->SetSortingLayerName(p.layer);
          r->SetSortingOrder(p.order);
          c = r;
          break;
        }
      }
      c->SetEnabled(p.enabled);
    }
    DrawList list;
    BuildDrawList(own, list);
    std::vector<Drawn> drawn;
    for (const DrawItem& item : list.items)
      drawn.push_back({item.object->name(), item.canvasOrder});
    return drawn;
  }
};

TEST_F(DrawOrder, FollowsTheStatedRule) {
  const CanvasRenderMode behind = CanvasRenderMode::ScreenBehind;
  const OrderCase cases[] = {
      {"two canvases over the world: the higher sorting order on top, whatever the scene order",
       {{.what = P::Canvas, .name = "High", .order = 5},
        {.what = P::Image, .name = "HighImage", .parent = "High"},
        {.what = P::Canvas, .name = "Low", .order = 1},
        {.what = P::Image, .name = "LowImage", .parent = "Low"}},
       {{"LowImage", 1}, {"HighImage", 2}}},
      {"a canvas behind the world, the world, a canvas over it",
       {{.what = P::Canvas, .name = "Front"},
        {.what = P::Image, .name = "FrontImage", .parent = "Front"},
        {.what = P::Sprite, .name = "Hero", .layer = "Front", .order = 100},
        {.what = P::Canvas, .name = "Back", .mode = behind},
        {.what = P::Image, .name = "BackImage", .parent = "Back"}},
       {{"BackImage", -1}, {"Hero", 0}, {"FrontImage", 1}}},
      {"canvases behind the world by their sorting order, counting towards it",
       {{.what = P::Canvas, .name = "BackA", .order = 2, .mode = behind},
        {.what = P::Image, .name = "AImage", .parent = "BackA"},
        {.what = P::Canvas, .name = "BackB", .order = -3, .mode = behind},
        {.what = P::Image, .name = "BImage", .parent = "BackB"},
        {.what = P::Sprite, .name = "Hero"}},
       {{"BImage", -2}, {"AImage", -1}, {"Hero", 0}}},
      {"equal sorting orders of canvases: scene order",
       {{.what = P::Canvas, .name = "One", .order = 4},
        {.what = P::Image, .name = "OneImage", .parent = "One"},
        {.what = P::Canvas, .name = "Two", .order = 4},
        {.what = P::Image, .name = "TwoImage", .parent = "Two"}},
       {{"OneImage", 1}, {"TwoImage", 2}}},
      {"the sorting layer outranks the sorting order",
       {{.name = "Top", .layer = "Front", .order = -5},
        {.name = "Low", .layer = "Back", .order = 10},
        {.name = "Mid", .layer = "Default", .order = 0}},
       {{"Low", 0}, {"Mid", 0}, {"Top", 0}}},
      {"the sorting order within one layer",
       {{.name = "Two", .order = 2}, {.name = "One", .order = 1}, {.name = "Minus", .order = -1}},
       {{"Minus", 0}, {"One", 0}, {"Two", 0}}},
      {"the render queue where layer and order tie (a sprite without material is 3000)",
       {{.what = P::Mesh, .name = "Lens", .queue = 3010},
        {.name = "Plain"},
        {.what = P::Mesh, .name = "Orb", .queue = 2000}},
       {{"Orb", 0}, {"Plain", 0}, {"Lens", 0}}},
      {"the queue never outranks the order",
       {{.what = P::Mesh, .name = "Lens", .order = 10, .queue = 3010},
        {.name = "Eye", .order = 11},
        {.what = P::Mesh, .name = "Early", .order = 12, .queue = 1000}},
       {{"Lens", 0}, {"Eye", 0}, {"Early", 0}}},
      {"full ties keep scene order, depth first: a parent, its children, then its next sibling",
       {{.name = "First"}, {.name = "Second"}, {.name = "Child", .parent = "First"}},
       {{"First", 0}, {"Child", 0}, {"Second", 0}}},
      {"inside a canvas the hierarchy alone decides",
       {{.what = P::Canvas, .name = "Ui"},
        {.what = P::Image, .name = "Panel", .parent = "Ui"},
        {.what = P::Image, .name = "Header", .parent = "Ui"},
        {.what = P::Image, .name = "Button", .parent = "Panel"}},
       {{"Panel", 1}, {"Button", 1}, {"Header", 1}}},
      {"a layer the scene does not define sorts as Default",
       {{.name = "Stray", .layer = "Nowhere", .order = 1},
        {.name = "Mid"},
        {.name = "Low", .layer = "Back"}},
       {{"Low", 0}, {"Mid", 0}, {"Stray", 0}}},
      {"nothing hidden or switched off draws, nor anything under a canvas that is off",
       {{.name = "Shown"},
        {.name = "Hidden", .active = false},
        {.name = "UnderHidden", .parent = "Hidden"},
        {.name = "Off", .enabled = false},
        {.what = P::Canvas, .name = "Dark", .enabled = false},
        {.what = P::Image, .name = "DarkImage", .parent = "Dark"},
        {.what = P::Canvas, .name = "Inner", .parent = "Dark"},
        {.what = P::Image, .name = "InnerImage", .parent = "Inner"},
        {.what = P::Canvas, .name = "Lit"},
        {.what = P::Image, .name = "LitImage", .parent = "Lit"},
        {.what = P::Image, .name = "OffImage", .parent = "Lit", .enabled = false}},
       {{"Shown", 0}, {"LitImage", 1}}},
  };
  for (const OrderCase& c : cases) EXPECT_EQ(Build(c.pieces), c.expected) << c.what;
}

// --- placement

TEST_F(DrawWorld, WorldItemsAreWhereTheCameraShowsThem) {
  Object("Camera")->transform().SetLocalPosition({0, 0, -10});
  Add<Camera>(scene->FindPath("/Camera"))->SetOrthographicSize(5);
  struct Case {
    const char* name;
    const char* sprite;  // null: a mesh quad of 1.5 x 0.5
    Vec3 position, euler, scale;
    const char* parent;
    ScreenRect expected;
    Vec2 topLeft;  // the picture's own top-left corner on the screen
  };
  GameObject* holder = Object("Holder");
  holder->transform().SetLocalPosition({0, -1, 0});
  holder->transform().SetLocalScale({0.5f, 0.5f, 1});
  // clang-format off: one case a line
  const Case cases[] = {
      // 1 unit scaled 2 = 384 px about (540 + 192, 960 - 384).
      {"Doubled",
       "Image/Test/Square",
       {1, 2, 0},
       {},
       {2, 2, 1},
       nullptr,
       {540, 384, 384, 384},
       {540, 384}},
      // 1 x 2 units standing on its pivot at the origin.
      {"Standing",
       "Image/Test/Feet",
       {0, 0, 0},
       {},
       {1, 1, 1},
       nullptr,
       {444, 576, 192, 384},
       {444, 576}},
      // 2 x 1 units turned a quarter anticlockwise: its top-left (-1, 0.5) goes to (-0.5, -1).
      {"Turned",
       "Image/Test/Bar",
       {0, 0, 0},
       {0, 0, 90},
       {1, 1, 1},
       nullptr,
       {444, 768, 192, 384},
       {444, 1152}},
      // At (2, 0) under a holder at (0, -1) scaled 0.5: world (1, -1), half a unit wide.
      {"Held",
       "Image/Test/Square",
       {2, 0, 0},
       {},
       {1, 1, 1},
       "Holder",
       {684, 1104, 96, 96},
       {684, 1104}},
      // A mesh quad is its size, centred: (-2.75 … -1.25) x (-0.25 … 0.25).
      {"Quad", nullptr, {-2, 0, 0}, {}, {1, 1, 1}, nullptr, {12, 912, 288, 96}, {12, 912}},
  };
  // clang-format on
  for (const Case& c : cases) {
    GameObject* o = Object(c.name, c.parent ? holder : nullptr);
    o->transform().SetLocalPosition(c.position);
    o->transform().SetLocalEulerAngles(c.euler);
    o->transform().SetLocalScale(c.scale);
    if (c.sprite) {
      AddSprite(o, c.sprite);
    } else {
      auto* mesh = Add<MeshRenderer>(o);
      mesh->SetSize({1.5f, 0.5f});
      mesh->SetSharedMaterials({std::make_shared<Material>("M")});
    }
  }
  DrawList list;
  BuildDrawList(*scene, list);
  EXPECT_EQ(list.width, 1080);
  EXPECT_EQ(list.height, 1920);
  for (const Case& c : cases) {
    const DrawItem* item = Find(list, c.name);
    ExpectRect(item, c.expected, c.name);
    if (!item) continue;
    EXPECT_NEAR(item->corners[0].x, c.topLeft.x, 0.01) << c.name;
    EXPECT_NEAR(item->corners[0].y, c.topLeft.y, 0.01) << c.name;
  }

  // The camera moved up 5 units takes the picture down with it.
  scene->FindPath("/Camera")->transform().SetLocalPosition({0, 5, -10});
  BuildDrawList(*scene, list);
  ExpectRect(Find(list, "Standing"), {444, 576 + 960, 192, 384}, "after the camera moved");
}

TEST_F(DrawWorld, UiItemsTakeTheirRectangles) {
  // A canvas that scales the 1080 x 1920 reference to the screen; on 720 x 1280 a
  // reference pixel is 2/3 of a pixel.
  GameObject* ui = Object("Ui");
  Add<Canvas>(ui);
  auto* scaler = Add<CanvasScaler>(ui);
  scaler->scaleMode = CanvasScaleMode::Expand;
  scaler->referenceResolution = {1080, 1920};
  GameObject* badge = Object("Badge", ui);
  auto* rect = Add<RectTransform>(badge);
  rect->anchorMin = rect->anchorMax = {0.5f, 0.5f};
  rect->sizeDelta = {200, 100};
  badge->transform().SetLocalPosition({100, -300, 0});
  auto* image = Add<Image>(badge);
  image->color = {1, 0.5f, 0, 0.25f};
  GameObject* caption = Object("Caption", badge);  // fills the badge
  auto* label = Add<Text>(caption);
  label->SetText("Ready");
  label->fontSize = 30;  // reference pixels
  label->alignment = TextAlign::Center;
  label->color = {0, 0, 0, 1};
  // World text: a 4 x 1 box about (1, 0), lines half a unit high.
  GameObject* sign = Object("Sign");
  sign->transform().SetLocalPosition({1, 0, 0});
  Add<TextMesh>(sign)->SetText("Hero");
  Object("Camera")->transform().SetLocalPosition({0, 0, -10});
  Add<Camera>(scene->FindPath("/Camera"))->SetOrthographicSize(5);

  DrawList list;
  BuildDrawList(*scene, list);
  ExpectRect(Find(list, "Badge"), {540, 1210, 200, 100}, "1080 x 1920");
  ExpectRect(Find(list, "Caption"), {540, 1210, 200, 100}, "the caption fills its badge");
  EXPECT_EQ(Find(list, "Badge")->color, (Color{1, 0.5f, 0, 0.25f}));
  EXPECT_EQ(Find(list, "Caption")->kind, DrawKind::Text);
  EXPECT_EQ(Find(list, "Caption")->text, "Ready");
  EXPECT_FLOAT_EQ(Find(list, "Caption")->fontSize, 30);
  EXPECT_EQ(Find(list, "Caption")->align, TextAlign::Center);
  EXPECT_EQ(Find(list, "Caption")->color, (Color{0, 0, 0, 1}));
  // 768 x 192 pixels about (732, 960); 0.5 units are 96 pixels.
  ExpectRect(Find(list, "Sign"), {348, 864, 768, 192}, "the world text's box");
  EXPECT_FLOAT_EQ(Find(list, "Sign")->fontSize, 96);

  scene->SetScreen({.width = 720, .height = 1280, .safeArea = {}});
  BuildDrawList(*scene, list);
  ExpectRect(Find(list, "Badge"), {360, 806.67f, 133.33f, 66.67f}, "720 x 1280");
  EXPECT_EQ(list.width, 720);
  EXPECT_FLOAT_EQ(Find(list, "Caption")->fontSize, 20);
}

// --- masks

// Whether the item would leave colour at the point on a device following the stencil
// protocol in DrawList.h (masks taken as solid over their rectangle).
bool DrawsAt(const DrawList& list, const std::string& name, Vec2 p) {
  int stencil = 0;
  for (const DrawItem& item : list.items) {
    const bool here = item.bounds.Contains(p.x, p.y);
    if (item.object && item.object->name() == name) {
      if (!here) return false;
      switch (item.mask) {
        case MaskTest::None: return true;
        case MaskTest::Inside: return stencil == 1;
        case MaskTest::Outside: return stencil == 0;
      }
    }
    if (item.kind == DrawKind::Mask && here) stencil = 1;
  }
  return false;
}

TEST_F(DrawWorld, SpriteMasksCutTheSpritesThatAskAsAStencilWould) {
  scene->SetSortingLayers({"Back", "Default", "Front"});
  AddCamera(*scene);
  // Bars 2 units wide across the middle; the mask is the unit square at the origin:
  // pixels 444 … 636 across.
  auto bar = [&](const char* name, MaskInteraction mask, const char* layer, int order) {
    SpriteRenderer* r = AddSprite(Object(name), "Image/Test/Bar");
    r->SetMaskInteraction(mask);
    r->SetSortingLayerName(layer);
    r->SetSortingOrder(order);
  };
  bar("Early", MaskInteraction::VisibleInsideMask, "Back", 0);
  bar("Inside", MaskInteraction::VisibleInsideMask, "Default", 0);
  bar("Outside", MaskInteraction::VisibleOutsideMask, "Default", 1);
  bar("Plain", MaskInteraction::None, "Front", 0);
  auto* helmet = Add<SpriteMask>(Object("Helmet"));
  helmet->sprite = resources.LoadSprite("Image/Test/Square");
  helmet->alphaCutoff = 0.5f;
  Add<SpriteMask>(Object("Hidden", nullptr, false))->sprite = helmet->sprite;
  auto* off = Add<SpriteMask>(Object("Off"));
  off->sprite = helmet->sprite;
  off->SetEnabled(false);
  Add<SpriteMask>(Object("Blank"));  // no sprite: no shape

  DrawList list;
  BuildDrawList(*scene, list);
  ASSERT_EQ(list.items.size(), 5u);
  const DrawItem& mask = list.items[0];
  EXPECT_EQ(mask.kind, DrawKind::Mask) << "masks come before every layer";
  EXPECT_EQ(mask.object->name(), "Helmet");
  EXPECT_EQ(mask.maskAlphaCutoff, 0.5f);
  ExpectRect(&mask, {444, 864, 192, 192}, "the mask");
  EXPECT_EQ(Find(list, "Early")->mask, MaskTest::Inside);
  EXPECT_EQ(Find(list, "Outside")->mask, MaskTest::Outside);
  EXPECT_EQ(Find(list, "Plain")->mask, MaskTest::None);

  const Vec2 onMask{540, 960}, offMask{400, 960};
  struct Case {
    const char* name;
    bool on, off;
  };
  const Case cases[] = {
      {"Early", true, false},  // on a layer before the mask's object: still cut
      {"Inside", true, false},
      {"Outside", false, true},
      {"Plain", true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawsAt(list, c.name, onMask), c.on) << c.name << " on the mask";
    EXPECT_EQ(DrawsAt(list, c.name, offMask), c.off) << c.name << " off the mask";
  }

  // With no mask shown, an inside sprite shows nothing and an outside one shows whole.
  scene->FindPath("/Helmet")->SetActive(false);
  BuildDrawList(*scene, list);
  ASSERT_EQ(list.items.size(), 4u);
  EXPECT_FALSE(DrawsAt(list, "Inside", onMask));
  EXPECT_TRUE(DrawsAt(list, "Outside", onMask));
}

// --- video

TEST_F(DrawWorld, APlayingVideoCoversTheWorldUnderTheOverlayCanvases) {
  scene->SetScreen({.width = 1080, .height = 2340, .safeArea = {}});
  Camera* camera = AddCamera(*scene);
  auto top = AddSprite(Object("Top"));
  top->SetSortingOrder(1000);
  GameObject* front = Object("Front");
  Add<Canvas>(front);
  Add<Image>(Object("Skip", front));
  GameObject* back = Object("Back");
  Add<Canvas>(back)->renderMode = CanvasRenderMode::ScreenBehind;
  Add<Image>(Object("Wallpaper", back));
  auto* player = Add<VideoPlayer>(Object("Player"));
  player->SetClip(resources.LoadVideo("Video/Test/Clip"));
  player->SetPrepareFrames(0);
  player->targetCamera = camera;
  Frames(1);

  DrawList list;
  BuildDrawList(*scene, list);
  EXPECT_EQ(Find(list, "Player"), nullptr) << "nothing to show before it plays";

  player->Play();
  Frames(2);
  ASSERT_TRUE(player->isPlaying());
  BuildDrawList(*scene, list);
  std::vector<std::string> order;
  for (const DrawItem& item : list.items) order.push_back(item.object->name());
  EXPECT_EQ(order, (std::vector<std::string>{"Wallpaper", "Top", "Player", "Skip"}));
  const DrawItem* video = Find(list, "Player");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->kind, DrawKind::Video);
  EXPECT_EQ(video->video, player);
  // 180 x 320 as large as 1080 x 2340 holds it: 6 times, 1080 x 1920, 210 px above and below.
  ExpectRect(video, {0, 210, 1080, 1920}, "the picture");

  player->targetCamera = nullptr;
  BuildDrawList(*scene, list);
  EXPECT_EQ(Find(list, "Player"), nullptr) << "no camera to draw on";
}

// A video screen shows its player in its canvas's band, over what the canvas draws before it,
// and the player is then not drawn on its camera as well. A screen's cover, a plain colour,
// fully opaque, over the whole screen, leaves out everything drawn before it; a see-through
// one, a picture, a smaller one or an image that is no cover hides nothing.
TEST_F(DrawWorld, AVideoScreenShowsItsPlayerOverAnOpaqueScreenThatHidesWhatIsUnder) {
  scene->SetScreen({.width = 1080, .height = 2340, .safeArea = {}});
  Camera* camera = AddCamera(*scene);
  AddSprite(Object("Top"))->SetSortingOrder(1000);
  GameObject* controls = Object("Controls");
  Add<Canvas>(controls);
  auto* button = Add<RectTransform>(Object("Button", controls));
  button->sizeDelta = {200, 200};
  button->anchorMin = button->anchorMax = {0.5f, 0.5f};
  Add<Image>(button->gameObject());
  GameObject* overlay = Object("Overlay");
  Add<Canvas>(overlay)->sortingOrder = 10;
  GameObject* screen = Object("Screen", overlay);
  auto* black = Add<Image>(screen);
  black->color = {0, 0, 0, 1};
  black->coversScreen = true;
  auto* player = Add<VideoPlayer>(Object("Player"));
  player->SetClip(resources.LoadVideo("Video/Test/Clip"));
  player->SetPrepareFrames(0);
  player->targetCamera = camera;
  Add<VideoScreen>(Object("Picture", screen))->player = player;
  auto* skip = Add<RectTransform>(Object("Skip", screen));
  skip->sizeDelta = {160, 160};
  skip->anchorMin = skip->anchorMax = skip->pivot = {0, 1};
  Add<Image>(skip->gameObject());
  player->Play();
  Frames(2);
  ASSERT_TRUE(player->isPlaying());

  auto names = [&] {
    DrawList list;
    BuildDrawList(*scene, list);
    std::vector<std::string> order;
    for (const DrawItem& item : list.items) order.push_back(item.object->name());
    return order;
  };
  EXPECT_EQ(names(), (std::vector<std::string>{"Screen", "Player", "Skip"}));
  DrawList list;
  BuildDrawList(*scene, list);
  const DrawItem* video = Find(list, "Player");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->video, player);
  EXPECT_EQ(video->canvasOrder, 2) << "in the overlay's band";
  ExpectRect(video, {0, 210, 1080, 1920}, "the picture, centred in the screen's rectangle");

  const std::vector<std::string> all = {"Top", "Button", "Screen", "Player", "Skip"};
  const struct {
    const char* why;
    void (*change)(Image&, RectTransform&);
  } seeThrough[] = {
      {"a little see-through", [](Image& i, RectTransform&) { i.color.a = 0.99f; }},
      {"a picture, not a plain colour",
       [](Image& i, RectTransform&) { i.sprite = std::make_shared<Sprite>(); }},
      {"smaller than the screen", [](Image&, RectTransform& r) { r.sizeDelta = {-2, 0}; }},
      {"not a screen's cover", [](Image& i, RectTransform&) { i.coversScreen = false; }},
  };
  auto* place = Add<RectTransform>(screen);
  for (const auto& c : seeThrough) {
    c.change(*black, *place);
    EXPECT_EQ(names(), all) << c.why;
    black->color = {0, 0, 0, 1};
    black->sprite = nullptr;
    black->coversScreen = true;
    place->sizeDelta = {0, 0};
  }
  EXPECT_EQ(names().size(), 3u) << "opaque again";

  screen->SetActive(false);
  EXPECT_EQ(names(), (std::vector<std::string>{"Top", "Player", "Button"}))
      << "no screen shown: the player on its camera";
}

// --- snapshot

TEST_F(DrawWorld, SnapshotsSayWhatEachItemIsAndWhere) {
  AddCamera(*scene);
  GameObject* lens = Object("Lens");
  auto* mesh = Add<MeshRenderer>(lens);
  mesh->SetSize({1, 1});
  auto glow = std::make_shared<Material>("LensGradient");
  glow->SetShader(ShaderKind::LensGradient);
  glow->SetColor("_GradientColorA", {2, 0.25f, 0.5f, 1});
  glow->SetFloat("_GlowIntensity", 8);
  glow->SetRenderQueue(3010);
  mesh->SetSharedMaterials({glow});
  SpriteRenderer* eye = AddSprite(Object("Eye", lens));
  eye->SetMaskInteraction(MaskInteraction::VisibleInsideMask);
  eye->SetColor({2, 1.75f, 0.25f, 1});
  eye->SetSortingOrder(1);
  GameObject* ui = Object("Ui");
  Add<Canvas>(ui);
  Add<TextMesh>(Object("Subtitle", ui))->SetText("Stand tall.");

  DrawList list;
  BuildDrawList(*scene, list);
  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(WriteSnapshot(list, dir.path() / "start.json", &error)) << error;
  std::ifstream in(dir.path() / "start.json");
  std::stringstream text;
  text << in.rdbuf();
  const nlohmann::json shot = nlohmann::json::parse(text.str(), nullptr, false);
  ASSERT_TRUE(shot.is_object()) << text.str();
  EXPECT_EQ(shot["screen"], nlohmann::json::parse(R"({"width": 1080, "height": 1920})"));
  ASSERT_EQ(shot["items"].size(), 3u);

  const nlohmann::json& quad = shot["items"][0];
  EXPECT_EQ(quad["object"], "/Lens");
  EXPECT_EQ(quad["kind"], "mesh");
  EXPECT_EQ(quad["rect"],
            nlohmann::json::parse(R"({"x": 444, "y": 864, "width": 192, "height": 192})"));
  EXPECT_EQ(quad["layer"], "Default");
  EXPECT_EQ(quad["queue"], 3010);
  EXPECT_EQ(quad["shader"], "lensGradient");
  EXPECT_EQ(quad["material"]["name"], "LensGradient");
  EXPECT_EQ(quad["material"]["floats"]["_GlowIntensity"], 8.0) << "glow above 1 kept";
  EXPECT_EQ(quad["material"]["colors"]["_GradientColorA"],
            nlohmann::json::parse("[2, 0.25, 0.5, 1]"));
  EXPECT_EQ(quad["mask"], "none");

  const nlohmann::json& sprite = shot["items"][1];
  EXPECT_EQ(sprite["object"], "/Lens/Eye");
  EXPECT_EQ(sprite["kind"], "sprite");
  EXPECT_EQ(sprite["sprite"], "Image/Test/Square");
  EXPECT_EQ(sprite["color"], nlohmann::json::parse("[2, 1.75, 0.25, 1]"));
  EXPECT_EQ(sprite["mask"], "inside");
  EXPECT_EQ(sprite["material"], nullptr);

  const nlohmann::json& line = shot["items"][2];
  EXPECT_EQ(line["object"], "/Ui/Subtitle");
  EXPECT_EQ(line["kind"], "text");
  EXPECT_EQ(line["text"], "Stand tall.");
  EXPECT_EQ(line["canvasOrder"], 1);
  EXPECT_EQ(line["rect"],
            nlohmann::json::parse(R"({"x": 0, "y": 0, "width": 1080, "height": 1920})"))
      << "a UI object without a rectangle fills its canvas";

  // A folder that is a file: nothing written, the failure reported once, to the caller.
  dir.Write("blocked", "a file");
  error.clear();
  EXPECT_FALSE(WriteSnapshot(list, dir.path() / "blocked/shot.json", &error));
  EXPECT_EQ(error, "could not write the snapshot " + (dir.path() / "blocked/shot.json").string() +
                       ": " + (dir.path() / "blocked").string() + " is not a folder");
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

}  // namespace
}  // namespace eng
