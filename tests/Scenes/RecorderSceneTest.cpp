// The record control of the default scene: shown with the settings sheet where the platform
// records clips (never where it cannot), a clip from its tap to its stop or its limit with
// the light and the seconds meanwhile, the finished clip offered until it is shared, and
// nothing of it shown while a video plays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Input/Accessible.h"
#include "Engine/UI/Graphics.h"
#include "tests/Support/DefaultScene.h"

namespace eng {
namespace {

class RecorderScene : public test::DefaultScene {
 protected:
  bool Shown(const char* path) {
    const GameObject* object = scene().FindPath(path);
    return object && object->activeInHierarchy();
  }
  // Which of the recorder's parts are shown: record, its stop glyph, the light, share.
  std::vector<bool> Parts() {
    return {Shown("/RecordCanvas/Record"), Shown("/RecordCanvas/Record/Stop"),
            Shown("/RecordCanvas/Recording"), Shown("/RecordCanvas/Share")};
  }
  std::string RecordName() {
    return scene().FindPath("/RecordCanvas/Record")->GetComponent<Accessible>()->name;
  }
  std::string Seconds() {
    return scene().FindPath("/RecordCanvas/Recording/Seconds")->GetComponent<Text>()->text();
  }
  HeadlessPlatform& platform() { return session.headlessPlatform(); }
};

using Shows = std::vector<bool>;
const Shows kNone = {false, false, false, false};

TEST_F(RecorderScene, APlatformThatCannotRecordNeverShowsTheControl) {
  Run({"toggle /Canvas/SettingsButton on", "wait 0.2"});
  ASSERT_TRUE(Shown("/Canvas/Settings/Panel"));
  EXPECT_EQ(Parts(), kNone);
  EXPECT_EQ(trace.Count("clip"), 0);
}

TEST_F(RecorderScene, AClipRunsFromTheTapToTheStopAndIsOfferedUntilShared) {
  platform().SetRecordsClips(true);
  Run({"frames 2"});
  EXPECT_EQ(Parts(), kNone) << "nothing of it at the start";
  Run({"toggle /Canvas/SettingsButton on", "wait 0.2"});
  EXPECT_EQ(Parts(), Shows({true, false, false, false})) << "with the sheet";
  EXPECT_EQ(RecordName(), "Record a clip");

  Run({"click /RecordCanvas/Record", "frames 1"});
  EXPECT_FALSE(Shown("/Canvas/Settings/Panel")) << "the clip opens on the toy";
  EXPECT_EQ(platform().clipState(), ClipState::Recording);
  EXPECT_EQ(Parts(), Shows({true, true, true, false})) << "recording";
  EXPECT_EQ(RecordName(), "Stop recording");
  Run({"wait 2.1"});
  EXPECT_EQ(Seconds(), "0:02");

  Run({"click /RecordCanvas/Record", "frames 1"});
  EXPECT_EQ(platform().clipState(), ClipState::Ready);
  EXPECT_EQ(Parts(), Shows({true, false, false, true})) << "offered";
  EXPECT_EQ(RecordName(), "Record a clip");

  Run({"click /RecordCanvas/Share", "frames 1"});
  EXPECT_EQ(platform().shares(), 1);
  EXPECT_EQ(Parts(), kNone) << "handed on, the sheet closed";

  std::vector<std::string> actions;
  for (const auto& e : trace.Of("clip")) actions.push_back(e["action"]);
  EXPECT_EQ(actions, (std::vector<std::string>{"start", "stop", "share"}));
  EXPECT_EQ(trace.Of("clip")[0]["limit"], 30.0);
}

TEST_F(RecorderScene, AClipEndsAtItsLimitWithNoStop) {
  platform().SetRecordsClips(true);
  Run({"toggle /Canvas/SettingsButton on", "wait 0.2", "click /RecordCanvas/Record", "wait 29.9"});
  EXPECT_EQ(Parts(), Shows({true, true, true, false}));
  EXPECT_EQ(Seconds(), "0:29");
  Run({"wait 0.2"});
  EXPECT_EQ(Parts(), Shows({true, false, false, true}));
  EXPECT_EQ(trace.Count("clip"), 1) << "the platform ended it, not the scene";
}

TEST_F(RecorderScene, NothingOfItShowsWhileAVideoPlaysAndTheClipGoesOn) {
  platform().SetRecordsClips(true);
  Run({"toggle /Canvas/SettingsButton on", "wait 0.2", "click /RecordCanvas/Record",
       "click /Canvas/OpenDevice", "wait 1",
       "call /Managers/VideoManager VideoManager.PlayVideo2 Kaelo", "wait 0.5"});
  ASSERT_TRUE(Shown("/VideoCanvas/Screen"));
  EXPECT_EQ(Parts(), kNone);
  EXPECT_EQ(platform().clipState(), ClipState::Recording);
  Run({"click /VideoCanvas/Screen/Skip", "frames 2"});
  EXPECT_EQ(Parts(), Shows({true, true, true, false}));
}

}  // namespace
}  // namespace eng
