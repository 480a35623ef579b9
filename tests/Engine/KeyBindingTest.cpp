// Keys act through scene data: a binding holds an object's press as a finger would, or calls
// operations; the last shown binding of a key takes it, and a key presses only what a finger
// could. The world: a pressable pad (a square sprite, a unit wide, in the middle of the
// camera's view) under a camera's 2D raycaster, an overlay canvas with a skip button (hidden
// at first) in its top-left corner, and the bindings: Space holds the pad; Escape closes the
// app, or on the overlay presses skip.
#include <gtest/gtest.h>

#include "Engine/Core/Transform.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Input/KeyBinding.h"
#include "Engine/Input/Pointer.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"
#include "tests/Support/SceneFixture.h"

namespace eng {
namespace {

// Public throughout: the table below sets the world up from outside.
class KeyWorld : public test::SceneFixture {
 public:
  KeyWorld() {
    TakeAppQuitRequest();
    resources.AddSprite("Image/Test/Square", "square.png", 100, 100, {0.5f, 0.5f}, 100);
    GameObject* camera = Object("Camera");
    camera->transform().SetLocalPosition({0, 0, -10});
    Add<Camera>(camera)->SetOrthographicSize(5);
    raycaster = Add<Physics2DRaycaster>(camera);
    pad = Object("Pad");
    Add<SpriteRenderer>(pad)->SetSprite(resources.LoadSprite("Image/Test/Square"));
    Add<BoxCollider2D>(pad);
    auto* press = Add<PressEvents>(pad);
    press->onPressBegin.AddListener([this](const Value&) { journal.push_back("begin"); });
    press->onPressEnd.AddListener([this](const Value&) { journal.push_back("end"); });

    GameObject* app = Object("App");
    Add<AppControl>(app);
    space = Add<KeyBinding>(Object("SpaceKey"));
    space->key = "Space";
    space->press = pad;
    auto* quit = Add<KeyBinding>(Object("EscapeKey"));
    quit->key = "Escape";
    quit->onKeyDown.bindings.push_back({app, "AppControl", "Quit", {}});

    overlay = Object("Overlay", nullptr, false);
    Add<Canvas>(overlay);
    Add<GraphicRaycaster>(overlay);
    GameObject* skipObject = Object("Skip", overlay);
    auto* place = Add<RectTransform>(skipObject);
    place->anchorMin = place->anchorMax = place->pivot = {0, 1};
    place->sizeDelta = {160, 160};
    Add<Image>(skipObject);
    auto* skip = Add<Button>(skipObject);
    skip->onClick.AddListener([this](const Value&) { journal.push_back("skip"); });
    auto* skipKey = Add<KeyBinding>(Object("SkipKey", overlay));
    skipKey->key = "Escape";
    skipKey->press = skip->gameObject();
    cover = Object("Cover", overlay, false);  // fills the overlay, over the skip button
    Add<Image>(cover);
    Frames(1);
  }

  KeyboardSystem& keys() { return scene->System<KeyboardSystem>(); }
  // The key's delivery and the press it starts each take a frame's input.
  void Down(const char* key) { keys().KeyDown(key), Frames(2); }
  void Up(const char* key) { keys().KeyUp(key), Frames(2); }

  std::vector<std::string> journal;
  Physics2DRaycaster* raycaster = nullptr;
  KeyBinding* space = nullptr;
  GameObject* pad = nullptr;
  GameObject* overlay = nullptr;
  GameObject* cover = nullptr;
};

TEST_F(KeyWorld, SpaceHoldsThePadLikeAFingerUntilItComesUp) {
  Down("Space");
  EXPECT_EQ(journal, std::vector<std::string>{"begin"});
  EXPECT_TRUE(Input::PointerHeld());
  Down("Space");  // a repeat while held: still the one press
  Frames(30);
  EXPECT_EQ(journal, std::vector<std::string>{"begin"});
  Up("Space");
  EXPECT_EQ(journal, (std::vector<std::string>{"begin", "end"}));
  EXPECT_FALSE(Input::PointerHeld());
  EXPECT_FALSE(TakeAppQuitRequest());
}

TEST_F(KeyWorld, KeysThatReachNothingDoNothing) {
  const struct {
    const char* why;
    void (*setUp)(KeyWorld&);
    const char* key;
  } cases[] = {
      {"the 2D raycaster is off, as it blocks a finger",
       [](KeyWorld& w) { w.raycaster->SetEnabled(false); }, "Space"},
      {"the binding is disabled", [](KeyWorld& w) { w.space->SetEnabled(false); }, "Space"},
      {"no binding names the key", [](KeyWorld&) {}, "Return"},
      {"the pad is hidden", [](KeyWorld& w) { w.pad->SetActive(false); }, "Space"},
      {"the pad is off the screen",
       [](KeyWorld& w) { w.pad->transform().SetLocalPosition({0, 20, 0}); }, "Space"},
      {"the pad is partly off the screen at a corner, a finger still reaches it",
       [](KeyWorld& w) { w.pad->transform().SetLocalPosition({-2.8f, 4.8f, 0}); }, nullptr},
      {"the pad lies under a full-screen panel",
       [](KeyWorld& w) { w.cover->SetActive(true), w.overlay->SetActive(true); }, "Space"},
  };
  for (const auto& c : cases) {
    c.setUp(*this);
    Frames(1);
    Down(c.key ? c.key : "Space");
    Up(c.key ? c.key : "Space");
    // A null key: the case where Space does press.
    const std::vector<std::string> want =
        c.key ? std::vector<std::string>{} : std::vector<std::string>{"begin", "end"};
    EXPECT_EQ(journal, want) << c.why;
    journal.clear();
    raycaster->SetEnabled(true);
    space->SetEnabled(true);
    pad->SetActive(true);
    pad->transform().SetLocalPosition({0, 0, 0});
    overlay->SetActive(false);
    cover->SetActive(false);
  }
  Up("Space");  // up with no down
  EXPECT_TRUE(journal.empty());
  EXPECT_FALSE(TakeAppQuitRequest());
}

TEST_F(KeyWorld, EscapeClosesTheAppUnlessTheOverlaysBindingIsShown) {
  Down("Escape");
  Up("Escape");
  EXPECT_TRUE(TakeAppQuitRequest());
  EXPECT_FALSE(TakeAppQuitRequest()) << "taken once";

  overlay->SetActive(true);
  Frames(1);
  Down("Escape");
  Up("Escape");
  EXPECT_EQ(journal, std::vector<std::string>{"skip"}) << "pressed and released: a click";
  EXPECT_FALSE(TakeAppQuitRequest());
}

}  // namespace
}  // namespace eng
