// A press on the collider turns into one short or one long press, through the event
// system as the engine delivers it.
#include <gtest/gtest.h>

#include "Assets/Scripts/Device/LongPressItem.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Input/EventSystem.h"
#include "tests/Support/SceneFixture.h"

class LongPressItemTest : public eng::test::SceneFixture {
 protected:
  LongPressItemTest() {
    Add<eng::Physics2DRaycaster>(Object("Camera"));
    target = Object("Button");
    Add<eng::BoxCollider2D>(target);
    item = Add<LongPressItem>(target);
    item->onShortPress.AddListener([this](const eng::Value&) { shortAt.push_back(Now()); });
    item->onLongPress.AddListener([this](const eng::Value&) { longAt.push_back(Now()); });
    Frames(1);
  }

  eng::EventSystem& Input() { return scene->System<eng::EventSystem>(); }
  // Presses, holds for `seconds` and releases; returns when the press began.
  double PressFor(double seconds) {
    Input().PointerDown(target);
    Frames(1);
    const double began = Now();
    Seconds(seconds);
    Input().PointerUp();
    Frames(1);
    return began;
  }

  eng::GameObject* target = nullptr;
  LongPressItem* item = nullptr;
  std::vector<double> shortAt, longAt;
};

TEST_F(LongPressItemTest, AQuickReleaseIsOneShortPress) {
  PressFor(0.3);
  EXPECT_EQ(shortAt.size(), 1u);
  EXPECT_TRUE(longAt.empty());
  EXPECT_EQ(log.Count("short"), 1);
  EXPECT_EQ(log.Count("long"), 0);
}

TEST_F(LongPressItemTest, HoldingIsOneLongPressAtTheFirstFrameAtTheThreshold) {
  const double began = PressFor(2);
  ASSERT_EQ(longAt.size(), 1u);
  EXPECT_NEAR(longAt[0] - began, 0.5, 1e-6) << "0.5 s is a whole number of frames";
  EXPECT_TRUE(shortAt.empty()) << "the release after a long press raises nothing";
  EXPECT_EQ(log.Count("long"), 1);
  EXPECT_EQ(log.Count("short"), 0);
}

TEST_F(LongPressItemTest, TheThresholdIsTheScenesAndTestedOncePerFrame) {
  item->longPressDuration = 0.26f;  // 15.6 frames: the 16th frame is the first past it
  const double began = PressFor(1);
  ASSERT_EQ(longAt.size(), 1u);
  EXPECT_NEAR(longAt[0] - began, 16.0 / 60, 1e-6);
}

TEST_F(LongPressItemTest, EachPressStartsAfresh) {
  PressFor(1);
  PressFor(0.1);
  PressFor(0.7);
  EXPECT_EQ(longAt.size(), 2u);
  EXPECT_EQ(shortAt.size(), 1u);
}

TEST_F(LongPressItemTest, AReleaseTheColliderNeverHearsStillEndsThePress) {
  // The press reached this object, but its end went nowhere: only the frame check sees
  // that the pointer is up.
  Input().PointerDown(nullptr);
  Frames(1);
  item->OnPointerDown();
  Frames(5);
  Input().PointerUp();
  Frames(1);
  EXPECT_EQ(shortAt.size(), 1u);
  Frames(60);
  EXPECT_EQ(shortAt.size(), 1u);
  EXPECT_TRUE(longAt.empty());
}

TEST_F(LongPressItemTest, WithoutHandlersTheLogStillSaysWhatHappened) {
  item->onShortPress.RemoveAllListeners();
  item->onLongPress.RemoveAllListeners();
  PressFor(0.2);
  PressFor(0.9);
  EXPECT_EQ(log.Count("short"), 1);
  EXPECT_EQ(log.Count("long"), 1);
}
