// The page's touches and mouse as pointers: one press a tap whatever mouse events the browser
// makes up after it, the lowest free pointer id for each new finger, and nothing for an end
// or a move the translator never saw begin. Positions are CSS pixels at a scale of 2, so the
// events carry twice the numbers given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Engine/Backends/Web/WebPointerInput.h"

namespace eng {
namespace {

std::string Describe(const PlatformEvent& e) {
  const char* kind = e.kind == PlatformEvent::PointerDown   ? "down"
                     : e.kind == PlatformEvent::PointerUp   ? "up"
                     : e.kind == PlatformEvent::PointerMove ? "move"
                                                            : "other";
  return std::string(kind) + " " + std::to_string(e.pointer) + " " +
         std::to_string(static_cast<int>(e.x)) + "," + std::to_string(static_cast<int>(e.y));
}

struct Case {
  const char* name;
  std::function<void(WebPointerInput&)> input;
  std::vector<std::string> events;
};

TEST(WebPointerInput, TouchesAndTheMouseBecomePointers) {
  const std::vector<Case> cases = {
      {"a tap is one press and one lift",
       [](WebPointerInput& in) {
         in.TouchStart(7, 10, 20, 0);
         in.TouchEnd(7, 11, 21, 80);
       },
       {"down 0 20,40", "up 0 22,42"}},
      {"the browser's mouse copy of a tap is dropped",
       [](WebPointerInput& in) {
         in.TouchStart(7, 10, 20, 0);
         in.TouchEnd(7, 10, 20, 80);
         in.MouseDown(10, 20, 90);
         in.MouseMove(12, 20, 95);
         in.MouseUp(10, 20, 100);
       },
       {"down 0 20,40", "up 0 20,40"}},
      {"a mouse press up to a second after the last lift is still the copy",
       [](WebPointerInput& in) {
         in.TouchStart(7, 10, 20, 0);
         in.TouchEnd(7, 10, 20, 80);
         in.MouseDown(10, 20, 1079);
         in.MouseUp(10, 20, 1085);
       },
       {"down 0 20,40", "up 0 20,40"}},
      {"a mouse press later than that is a press of its own",
       [](WebPointerInput& in) {
         in.TouchStart(7, 10, 20, 0);
         in.TouchEnd(7, 10, 20, 80);
         in.MouseDown(30, 40, 1081);
         in.MouseMove(35, 40, 1090);
         in.MouseUp(35, 40, 1100);
       },
       {"down 0 20,40", "up 0 20,40", "down 0 60,80", "move 0 70,80", "up 0 70,80"}},
      {"the mouse alone presses, moves only while held, and an up with no down is nothing",
       [](WebPointerInput& in) {
         in.MouseUp(1, 1, 0);
         in.MouseMove(2, 2, 1);
         in.MouseDown(5, 6, 2);
         in.MouseDown(5, 6, 3);
         in.MouseMove(7, 6, 4);
         in.MouseUp(7, 6, 5);
         in.MouseMove(9, 9, 6);
       },
       {"down 0 10,12", "move 0 14,12", "up 0 14,12"}},
      {"fingers that join take the next ids; a new finger takes the lowest free one",
       [](WebPointerInput& in) {
         in.TouchStart(100, 1, 1, 0);
         in.TouchStart(200, 2, 2, 10);
         in.TouchEnd(100, 1, 1, 20);
         in.TouchStart(300, 3, 3, 30);
         in.TouchMove(200, 4, 4, 40);
       },
       {"down 0 2,2", "down 1 4,4", "up 0 2,2", "down 0 6,6", "move 1 8,8"}},
      {"a finger while the mouse is held never takes the mouse's pointer",
       [](WebPointerInput& in) {
         in.MouseDown(1, 1, 0);
         in.TouchStart(5, 2, 2, 10);
         in.TouchEnd(5, 2, 2, 20);
       },
       {"down 0 2,2", "down 1 4,4", "up 1 4,4"}},
      {"a move or end of a finger never seen going down, and a second start, are nothing",
       [](WebPointerInput& in) {
         in.TouchMove(9, 1, 1, 0);
         in.TouchEnd(9, 1, 1, 10);
         in.TouchStart(4, 3, 3, 20);
         in.TouchStart(4, 3, 3, 25);
         in.TouchEnd(4, 3, 3, 30);
         in.TouchEnd(4, 3, 3, 35);
       },
       {"down 0 6,6", "up 0 6,6"}},
  };
  for (const Case& c : cases) {
    WebPointerInput input;
    input.SetScale(2);
    c.input(input);
    std::vector<std::string> got;
    for (const PlatformEvent& e : input.Take()) got.push_back(Describe(e));
    EXPECT_EQ(got, c.events) << c.name;
    EXPECT_TRUE(input.Take().empty()) << c.name << ": events are handed over once";
  }
}

TEST(WebPointerInput, AnyDownWhileAFingerOrTheButtonIsHeld) {
  WebPointerInput input;
  EXPECT_FALSE(input.anyDown());
  input.TouchStart(1, 0, 0, 0);
  EXPECT_TRUE(input.anyDown());
  input.TouchEnd(1, 0, 0, 10);
  EXPECT_FALSE(input.anyDown());
  input.MouseDown(0, 0, 5000);
  EXPECT_TRUE(input.anyDown());
  input.MouseUp(0, 0, 5010);
  EXPECT_FALSE(input.anyDown());
}

}  // namespace
}  // namespace eng
