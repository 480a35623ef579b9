// The screen stays on while the device is open: asked for at the opening, let go when the
// device is put away (a close, the long press from the base form) or when the scene ends
// with it open; nothing asked twice, nothing let go that was never asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/Scripts/Device/DeviceFixture.h"
#include "tests/Support/TestPlatform.h"

using devtest::DeviceFixture;

using Requests = std::vector<bool>;

class ScreenAwake : public DeviceFixture {
 protected:
  eng::test::TestPlatform platform;
};

TEST_F(ScreenAwake, IsHeldFromTheOpeningUntilTheDeviceIsPutAway) {
  Frames(1);
  EXPECT_EQ(platform.screenAwake, Requests{}) << "a device put away keeps nothing on";
  device->OpenVessaRiseEye();
  EXPECT_EQ(platform.screenAwake, Requests{true});
  device->OpenVessaRiseEye();
  device->OpenHuan();  // the ring moves the device image out of sight, but it is still open
  device->CloseHuan();
  EXPECT_EQ(platform.screenAwake, Requests{true});
  device->CloseVessaRiseEye();
  EXPECT_EQ(platform.screenAwake, (Requests{true, false}));
  device->CloseVessaRiseEye();
  EXPECT_EQ(platform.screenAwake, (Requests{true, false}));
  device->OpenVessaRiseEye();
  EXPECT_EQ(platform.screenAwake, (Requests{true, false, true}));
}

TEST_F(ScreenAwake, TheLongPressThatPutsTheDeviceAwayLetsItGo) {
  StartIn("Kaelo", kaelo);
  device->OpenVessaRiseEye();
  device->PressButtonLong();
  EXPECT_EQ(platform.screenAwake, (Requests{true, false}));
}

// How the device's life ends: with the scene, or destroyed on its own, open or put away.
struct EndCase {
  const char* name;
  bool putAwayFirst;
  bool wholeScene;
  std::vector<bool> requests;
};

class ScreenAwakeAtTheEnd : public DeviceFixture, public ::testing::WithParamInterface<EndCase> {
 protected:
  eng::test::TestPlatform platform;
};

TEST_P(ScreenAwakeAtTheEnd, LetsGoOnlyWhatWasHeld) {
  const EndCase& c = GetParam();
  Frames(1);
  device->OpenVessaRiseEye();
  if (c.putAwayFirst) device->CloseVessaRiseEye();
  if (c.wholeScene) {
    scene->Teardown();
  } else {
    scene->Destroy(device->gameObject());
    Frames(1);
  }
  EXPECT_EQ(platform.screenAwake, c.requests);
}

INSTANTIATE_TEST_SUITE_P(Ends, ScreenAwakeAtTheEnd,
                         ::testing::Values(EndCase{"SceneEndsOpen", false, true, {true, false}},
                                           EndCase{"DestroyedOpen", false, false, {true, false}},
                                           EndCase{"SceneEndsPutAway", true, true, {true, false}},
                                           EndCase{"DestroyedPutAway", true, false, {true, false}}),
                         [](const auto& info) { return std::string(info.param.name); });
