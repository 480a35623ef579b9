// What a screen reader and a keyboard are given of the default scene: in each state, exactly
// the named controls a finger could press there, and the subtitle as it is read; a press
// through them is a finger's press, trace for trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "Engine/Input/Accessible.h"
#include "Engine/Session/PlatformEvent.h"
#include "tests/Support/DefaultScene.h"

namespace eng {
namespace {

using Names = std::vector<std::string>;

class AccessibleScene : public test::DefaultScene {
 protected:
  const AccessibleView& View() {
    mirror.Update(scene(), session.BuildDrawListNow());
    return mirror.view();
  }
  Names Shown() {
    Names names;
    for (const AccessibleControl& control : View().controls) names.push_back(control.name);
    return names;
  }
  const AccessibleControl* Control(const std::string& name) {
    for (const AccessibleControl& control : View().controls)
      if (control.name == name) return &control;
    return nullptr;
  }
  AccessibleMirror mirror;
};

// The cards, as the roster names them, in the wall's order.
Names Cards() {
  std::ifstream file(RISEEYE_SOURCE_DIR "/Assets/Data/roster.json");
  const nlohmann::json roster = nlohmann::json::parse(file, nullptr, false);
  Names names;
  if (!roster.is_object()) return names;
  for (const nlohmann::json& group : roster["groups"]) {
    for (const nlohmann::json& card : group) {
      std::string name = card.value("key", "");
      if (!name.empty()) name[0] = static_cast<char>(std::toupper(name[0]));
      names.push_back(name);
    }
  }
  return names;
}

Names With(Names names, const Names& more) {
  names.insert(names.end(), more.begin(), more.end());
  return names;
}

// Each state from a fresh start, as a person reaches it.
TEST_F(AccessibleScene, EachStateListsExactlyTheControlsAFingerCouldPress) {
  const Names rows = {"Skills", "Speak a line"};
  const Names device = {"Open the device", "Close the device", "Open the ring",
                        "Open the card wall", "Video mode"};
  const struct {
    const char* state;
    std::vector<std::string> lines;
    Names shown;
  } kStates[] = {
      {"start", {"frames 2"}, {"Open the device", "Video mode", "Skills", "Speak a line", "Settings"}},
      {"open",
       {"click /Canvas/OpenDevice", "wait 1.5"},
       With(With({"Device button", "Eye button"}, device), With(rows, {"Settings"}))},
      // The device rises out of sight while the ring is up, and the settings stay away.
      {"ring",
       {"click /Canvas/OpenDevice", "wait 1.5", "click /Canvas/RingOpen", "wait 1.5"},
       {"Ring form 1", "Ring form 2", "Ring form 3", "Ring form 4", "Ring form 5",
        "Open the device", "Close the device", "Open the card wall", "Video mode", "Skills",
        "Speak a line"}},
      // The wall's backdrop hides the device.
      {"wall",
       {"click /Canvas/OpenDevice", "wait 1.5", "click /Canvas/OpenCard", "wait 3"},
       With(With(Cards(), device), {"Close the card wall", "Skills", "Speak a line", "Settings"})},
      // The sheet hides the device; the rows along the edges stay.
      {"settings",
       {"click /Canvas/OpenDevice", "wait 1.5", "toggle /Canvas/SettingsButton on", "frames 2"},
       With(With(device, rows),
            {"Settings", "Background: dawn", "Background: city", "Background: night sky",
             "Volume", "Reset the volume", "Music: Sunrise", "Music: Night Patrol",
             "Music: Hero March", "Play or pause the music", "Music position", "Loop",
             "Web page", "Forget video mode", "Gentle lights", "Vibration", "Device size",
             "Figure size", "Reset both sizes"})},
      {"video",
       {"toggle /Canvas/VideoModeToggle on", "click /Canvas/OpenDevice", "wait 1.5",
        "click /World/Device/Img/Button", "wait 1.2"},
       {"Skip the video"}},
  };
  for (const auto& state : kStates) {
    Run({"restart"});
    Run(state.lines);
    EXPECT_EQ(Shown(), state.shown) << state.state;
  }
}

TEST_F(AccessibleScene, AControlKeepsItsIdAndAFrameThatChangedNothingTellsNothing) {
  Run({"frames 2"});
  const AccessibleControl* opener = Control("Open the device");
  ASSERT_NE(opener, nullptr);
  const int id = opener->id;
  Run({"click /Canvas/OpenDevice", "wait 1.5"});
  opener = Control("Open the device");
  ASSERT_NE(opener, nullptr);
  EXPECT_EQ(opener->id, id);
  EXPECT_EQ(mirror.Find(id), scene().FindPath("/Canvas/OpenDevice"));
  EXPECT_FALSE(mirror.Update(scene(), session.BuildDrawListNow())) << "nothing moved since";
}

TEST_F(AccessibleScene, ThePutAwayDeviceIsNotListed) {
  // Open, transform once, then a long press in the base form puts the device away above the
  // screen: its buttons are drawn there still, but no finger reaches them.
  Run({"click /Canvas/OpenDevice", "wait 1.5", "click /World/Device/Img/Button", "wait 3",
       "press /World/Device/Img/Button", "wait 0.8", "release", "wait 1.5"});
  const Names shown = Shown();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Device button"), 0);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "Open the device"), 1);
}

TEST_F(AccessibleScene, TheSubtitleIsTheLiveText) {
  EXPECT_EQ(View().liveText, "");
  Run({"click /Canvas/Voice", "frames 2"});
  EXPECT_FALSE(View().liveText.empty());
  Run({"click /Canvas/CloseTip", "frames 2"});
  EXPECT_EQ(View().liveText, "");
}

// The same transformation, by a finger on the device button and by its mirrored control.
TEST_F(AccessibleScene, APressThroughTheMirrorIsAFingersPressTraceForTrace) {
  const auto run = [&](bool byMirror) {
    Run({"restart", "click /Canvas/OpenDevice", "wait 1.5"});
    const AccessibleControl* button = Control("Device button");
    EXPECT_NE(button, nullptr);
    if (!button) return std::vector<nlohmann::json>{};
    const float x = button->rect.x + button->rect.width / 2;
    const float y = button->rect.y + button->rect.height / 2;
    const size_t from = trace.events.size();
    if (byMirror) {
      PlatformEvent down;
      down.kind = PlatformEvent::ControlDown;
      down.target = button->object;
      session.Deliver(down);
      Run({"frames 2"});
      PlatformEvent up;
      up.kind = PlatformEvent::ControlUp;
      session.Deliver(up);
      Run({"wait 4"});
    } else {
      Run({"touch " + std::to_string(x) + " " + std::to_string(y), "frames 1", "lift",
           "wait 4"});
    }
    std::vector<nlohmann::json> events(trace.events.begin() + static_cast<long>(from),
                                       trace.events.end());
    for (nlohmann::json& event : events) {
      event.erase("t");
      event.erase("frame");
    }
    return events;
  };
  const std::vector<nlohmann::json> byFinger = run(false);
  const std::vector<nlohmann::json> byMirror = run(true);
  ASSERT_GT(byFinger.size(), 5u);
  EXPECT_EQ(byMirror, byFinger);
}

}  // namespace
}  // namespace eng
