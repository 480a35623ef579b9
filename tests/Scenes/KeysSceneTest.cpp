// The keyboard on the default scene, through its key bindings: the space bar is the device
// button held by a finger (a short press transforms, a long one puts the device away in the
// base form), and Escape closes the app or, while a video plays, skips it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Engine/Input/KeyBinding.h"
#include "tests/Support/DefaultScene.h"

namespace eng {
namespace {

class KeysScene : public test::DefaultScene {
 protected:
  void Key(const char* key, double heldSeconds) {
    scene().System<KeyboardSystem>().KeyDown(key);
    Run({"wait " + std::to_string(heldSeconds)});
    scene().System<KeyboardSystem>().KeyUp(key);
    Run({"frames 3"});
  }
  std::string Form() const {
    const VessaRiseEye* device = VessaRiseEye::instance.get();
    return device ? device->Trans : "<no device>";
  }
};

TEST_F(KeysScene, TheSpaceBarIsTheDeviceButton) {
  TakeAppQuitRequest();
  Run({"click /Canvas/OpenDevice", "wait 1"});
  Key("Space", 0.1);  // short: the first base form
  Run({"wait 2.5"});
  EXPECT_EQ(Form(), "Kaelo");
  Key("Space", 0.1);
  Run({"wait 2.5"});
  EXPECT_EQ(Form(), "Kaelored") << "the next form, as a second tap gives";

  // Held past the button's half second: a long press, which takes the form back to the base
  // form (a third short press would have given Kaeloblue), and in the base form puts the
  // device away.
  Key("Space", 0.8);
  Run({"wait 1"});
  EXPECT_EQ(Form(), "Kaelo");
  Key("Space", 0.8);
  Run({"wait 1"});
  EXPECT_EQ(Form(), "");
  GameObject* img = scene().FindPath("/World/Device/Img");
  ASSERT_NE(img, nullptr);
  EXPECT_FLOAT_EQ(img->transform().localPosition().y, 25) << "back above the screen";
  EXPECT_FALSE(TakeAppQuitRequest()) << "Space never closes the app";
}

// The space bar presses the device button only where a finger could: never while the button
// is put away above the screen, hidden by the card wall or under the settings sheet.
TEST_F(KeysScene, TheSpaceBarPressesOnlyAButtonAFingerCouldPress) {
  const struct {
    const char* why;
    std::vector<std::string> before;
    bool pressed;
  } cases[] = {
      {"the device open: the control case", {"click /Canvas/OpenDevice", "wait 1"}, true},
      {"never opened, the device rests above the screen", {"wait 1"}, false},
      {"opened, transformed, then put away by a long press in the base form",
       {"click /Canvas/OpenDevice", "wait 1", "click /World/Device/Img/Button", "wait 2.5",
        "press /World/Device/Img/Button", "wait 0.8", "release", "wait 1.5"},
       false},
      {"opened, under the settings sheet",
       {"click /Canvas/OpenDevice", "wait 1", "toggle /Canvas/SettingsButton on", "wait 0.2"},
       false},
      {"the card wall open, the button hidden",
       {"click /Canvas/OpenDevice", "wait 1", "click /Canvas/RingOpen", "wait 0.5",
        "click /World/Device/Huan/Icon1", "wait 3", "press /World/Device/Img/Button", "release",
        "wait 3", "press /World/Device/Img/Button", "release", "wait 2"},
       false},
  };
  for (const auto& c : cases) {
    Run({"restart"});
    Run(c.before);
    const std::string form = Form();
    const auto presses = [&] {
      int n = 0;
      for (const auto& e : trace.Of("trigger")) n += e.dump().find("\"press\"") != std::string::npos;
      return n;
    };
    const int before = presses();
    Key("Space", 0.1);
    Run({"wait 2.5"});
    EXPECT_EQ(Form() != form, c.pressed) << c.why << ": the form went from " << form << " to " << Form();
    EXPECT_EQ(presses() > before, c.pressed) << c.why << ": the button's \"press\" trigger";
  }
}

TEST_F(KeysScene, EscapeClosesTheApp) {
  Key("Escape", 0.1);
  EXPECT_TRUE(session.quitRequested()) << "a headless run ends as a window's does";
  EXPECT_FALSE(TakeAppQuitRequest()) << "the session took the request";
}

}  // namespace
}  // namespace eng
