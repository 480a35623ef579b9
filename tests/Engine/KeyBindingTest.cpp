// Keys act through scene data: a binding holds an object's press as a finger would, or calls
// operations; the last shown binding of a key takes it. The world: a pressable pad under a
// camera's 2D raycaster, an overlay canvas with a skip button (hidden at first), and the
// bindings: Space holds the pad; Escape closes the app, or on the overlay presses skip.
#include <gtest/gtest.h>

#include "Engine/Input/Collider2D.h"
#include "Engine/Input/KeyBinding.h"
#include "Engine/Input/Pointer.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Canvas.h"
#include "Engine/UI/Controls.h"
#include "tests/Support/SceneFixture.h"

namespace eng {
namespace {

// Public throughout: the table below sets the world up from outside.
class KeyWorld : public test::SceneFixture {
 public:
  KeyWorld() {
    TakeAppQuitRequest();
    GameObject* camera = Object("Camera");
    Add<Camera>(camera);
    raycaster = Add<Physics2DRaycaster>(camera);
    GameObject* pad = Object("Pad");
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
    auto* skip = Add<Button>(Object("Skip", overlay));
    skip->onClick.AddListener([this](const Value&) { journal.push_back("skip"); });
    auto* skipKey = Add<KeyBinding>(Object("SkipKey", overlay));
    skipKey->key = "Escape";
    skipKey->press = skip->gameObject();
    Frames(1);
  }

  KeyboardSystem& keys() { return scene->System<KeyboardSystem>(); }
  // The key's delivery and the press it starts each take a frame's input.
  void Down(const char* key) { keys().KeyDown(key), Frames(2); }
  void Up(const char* key) { keys().KeyUp(key), Frames(2); }

  std::vector<std::string> journal;
  Physics2DRaycaster* raycaster = nullptr;
  KeyBinding* space = nullptr;
  GameObject* overlay = nullptr;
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
  };
  for (const auto& c : cases) {
    c.setUp(*this);
    Down(c.key);
    Up(c.key);
    EXPECT_TRUE(journal.empty()) << c.why;
    raycaster->SetEnabled(true);
    space->SetEnabled(true);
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
