// The card wall in the default scene, run headless with the generated resources: the device
// reaches the Pelio rise form, its press opens the wall, touches select cards, the close
// control leaves the wall ready with its figures and waiting loop, and the next press runs
// the roll call to its finale, frame for frame as the clips' lengths give it, for a
// combination, for "MaridQuill" and for no combination, in plain and in video mode.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "Assets/Scripts/Device/Character.h"
#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Wall/Card.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "tests/Support/DefaultScene.h"

using namespace eng;

namespace {
constexpr const char* kSound = "/Managers/SoundManager";

// The device opens, the ring arms the Pelio rise form, a press transforms, and the next
// press (in that form) clicks the wall's opener.
const std::vector<std::string> kToTheOpenWall = {
    "click /Canvas/OpenDevice", "wait 1",
    "click /Canvas/RingOpen", "wait 0.5",
    "click /World/Device/Huan/Icon1", "wait 3",
    "press /World/Device/Img/Button", "release", "wait 3",
    "press /World/Device/Img/Button", "release", "wait 1"};

struct Case {
  const char* name;
  std::vector<std::string> cards;  // roster keys, in touch order
  bool videoMode;
  const char* combination;
  const char* finaleSound;  // "Audio/Skill/..." played by the finale, or null
  const char* finaleVideo;  // "Video/..." prepared and played by the finale, or null
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Frames a wait of `seconds` takes: it ends on the first frame at which that much time has
// passed (1 µs allowed), and never in the frame it starts.
int64_t WaitFrames(double seconds) {
  if (seconds <= 0) return 1;
  return std::max<int64_t>(1, static_cast<int64_t>(std::ceil((seconds - 1e-6) * 60)));
}

class WallSceneBase : public test::DefaultScene {
 protected:
  // Sounds of the effects channel from `fromFrame` on, as frame and clip.
  std::multimap<int64_t, std::string> Sounds(int64_t fromFrame) const {
    std::multimap<int64_t, std::string> out;
    for (const auto& e : trace.Of("sound"))
      if (e["source"] == kSound && e["frame"].get<int64_t>() >= fromFrame) out.emplace(e["frame"], e["clip"]);
    return out;
  }
  std::vector<int64_t> FramesOf(const std::string& clip, int64_t fromFrame) const {
    std::vector<int64_t> out;
    for (const auto& [frame, c] : Sounds(fromFrame))
      if (c == clip) out.push_back(frame);
    return out;
  }
  int64_t ActiveFrame(const std::string& object, bool value) const {
    int64_t frame = -1;
    for (const auto& e : trace.Of("active"))
      if (e["object"] == object && e["value"] == value) frame = e["frame"];
    return frame;
  }
  float Length(const std::string& path) {
    const AudioClipPtr clip = session.resources().LoadAudio(path);
    return clip ? static_cast<float>(clip->length) : 0.f;
  }

  // The roll call's sounds as the clips' lengths place them, from the press frame; `end`
  // receives the frame of the finale.
  std::multimap<int64_t, std::string> ExpectedRollCall(const Wall& wall, int64_t press, int64_t* end) {
    std::multimap<int64_t, std::string> out;
    const size_t n = wall.readyList.size();
    int64_t f = press + WaitFrames(5);
    const Card* solo = n == 1 ? wall.readyList[0].get() : nullptr;
    if (solo && !solo->noTrans && !solo->noTransInSolo) out.emplace(f, "Audio/TransP/" + solo->RosterKey() + "trans");
    f += WaitFrames(1.5);
    for (const auto& ref : wall.readyList) {
      const std::string key = ref->RosterKey();
      const std::string trans = "Audio/TransP/" + key + "trans";
      if (n >= 2 && !ref->noTrans) {
        if (Length(trans) > 0) out.emplace(f, trans);
        f += WaitFrames(0.25);
      }
      out.emplace(f, "Audio/Voice/" + key + "voice1");
      f += WaitFrames(Length("Audio/Voice/" + key + "voice1") - 0.25);
      out.emplace(f, "Audio/Name/" + key);
      f += WaitFrames(Length("Audio/Name/" + key));
    }
    *end = f;
    return out;
  }

  LogCapture log;
};

class WallScene : public WallSceneBase, public ::testing::WithParamInterface<Case> {};

std::string CardPath(const std::string& key) {
  const Wall* wall = Wall::instance.get();
  for (const auto& ref : wall->cardsAll)
    if (ref && ref->RosterKey() == key) return ref->gameObject()->Path();
  return "/no/card/" + key;
}
}  // namespace

TEST_P(WallScene, SelectCloseAndCallTheRoll) {
  const Case& c = GetParam();
  Run(kToTheOpenWall);
  Wall* wall = Wall::instance.get();
  ASSERT_TRUE(wall);
  ASSERT_TRUE(wall->canTouch) << "the wall is open for touches";
  ASSERT_EQ(VessaRiseEye::instance->Trans, "KaeloPelioRise");
  for (const std::string& key : c.cards) Run({"click " + CardPath(key), "wait 1.5"});
  ASSERT_EQ(wall->readyList.size(), c.cards.size());

  // Closing: the ready state with arranged figures and the loop its combination calls for.
  Run({"click /Canvas/WallClose", "wait 9"});
  const int64_t closed = ActiveFrame("/Canvas/WallClose", false);
  EXPECT_TRUE(wall->isReady);
  EXPECT_FALSE(wall->canTouch);
  EXPECT_EQ(wall->remix, c.combination);
  ASSERT_EQ(wall->charList.size(), c.cards.size());
  for (size_t i = 0; i < c.cards.size(); ++i) {
    EXPECT_EQ(wall->charList[i]->gameObject()->name(), c.cards[i]);
    EXPECT_EQ(wall->charList[i]->spriteRenderer->sprite()->path, "Image/Character/" + c.cards[i]);
  }
  EXPECT_LT(wall->charList[0]->transform().localPosition().x, 0) << "two or more: the first stands left";
  EXPECT_TRUE(VessaRiseEye::instance->buttonAni->gameObject()->activeSelf());
  const bool plainWait = std::string(c.combination) == "0" || std::string(c.combination) == "MaridQuill";
  EXPECT_EQ(FramesOf("Audio/Remix", closed), plainWait ? std::vector<int64_t>{} : std::vector<int64_t>{closed});
  const auto waits = FramesOf(plainWait ? "Audio/wait/wait3" : "Audio/wait/waitremix", closed);
  ASSERT_GE(waits.size(), 2u);
  EXPECT_EQ(waits[0], closed + (plainWait ? 1 : WaitFrames(3.6)));
  EXPECT_EQ(waits[1] - waits[0], WaitFrames(plainWait ? 3.925 : 4));

  // The press: the roll call, then the finale.
  if (c.videoMode) Run({"toggle /Canvas/VideoModeToggle on"});
  Run({"press /World/Device/Img/Button", "release", "wait 0.1"});
  const auto rise = FramesOf("Audio/VessaRise", closed);
  ASSERT_EQ(rise.size(), 1u);
  const int64_t press = rise[0];
  int64_t finale = 0;
  auto expected = ExpectedRollCall(*wall, press, &finale);
  if (c.finaleSound) expected.emplace(finale, c.finaleSound);
  Run({"wait " + std::to_string(static_cast<double>(finale - press) / 60 + 3)});
  std::multimap<int64_t, std::string> called;
  for (const auto& [frame, clip] : Sounds(press + 1))
    if (clip.rfind("Audio/wait/", 0) != 0 && clip != "Audio/close") called.emplace(frame, clip);
  EXPECT_EQ(called, expected);
  EXPECT_EQ(wall->remix, "0");

  std::vector<std::string> videos;
  for (const auto& e : trace.Of("video"))
    if (e["op"] == "play" && e["frame"].get<int64_t>() > press) videos.push_back(e["clip"]);
  EXPECT_EQ(videos, c.finaleVideo ? std::vector<std::string>{c.finaleVideo} : std::vector<std::string>{});
  if (!c.finaleSound && !c.finaleVideo) {
    LightEyeAnimator* lens = LightEyeAnimator::instance.get();
    const MaterialPtr light = lens->LightMaterial();
    EXPECT_EQ(light->GetColor("_GradientColorA"), lens->red) << "no combination: the default lens";
    EXPECT_EQ(light->GetColor("_GradientColorB"), lens->blue);
  }
  EXPECT_EQ(ActiveFrame("/World/Wall/Ani", false), press + WaitFrames(5) + 7 * WaitFrames(0.1) + WaitFrames(0.5))
      << "the wall leaves 5 s after the press; its exit hides it 1.2 s later";
}

INSTANTIATE_TEST_SUITE_P(
    Selections, WallScene,
    ::testing::Values(
        Case{"Combination", {"brant", "sorel", "marid"}, false, "MaridBrantSorel", "Audio/Skill/MaridBrantSorel", nullptr},
        Case{"CombinationNeverAVideo", {"marid", "sorel", "brant"}, true, "MaridBrantSorel", "Audio/Skill/MaridBrantSorel", nullptr},
        Case{"CombinationVideo", {"calveth", "hestan"}, true, "HestanCalvethBlaze", nullptr, "Video/HestanCalvethBlaze"},
        Case{"MaridQuill", {"quill", "marid"}, false, "MaridQuill", "Audio/Skill/MaridQuill", nullptr},
        Case{"MaridQuillVideo", {"marid", "quill", "marid"}, true, "MaridQuill", nullptr, "Video/MaridQuill"},
        Case{"NoCombination", {"tavren", "lisko"}, false, "0", nullptr, nullptr},
        Case{"NoCombinationVideo", {"lisko", "tavren"}, true, "0", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(WallSceneBase, TheDemoPartCallsTheRollToItsFinale) {
  RunDemoPart("Wall");
  EXPECT_EQ(FramesOf("Audio/Skill/MaridBrantSorel", 0).size(), 1u);
  EXPECT_EQ(Wall::instance->remix, "0");

  // The partner figures stay after the roll call; a touch on one plays its hero's skill.
  Run({"click /World/Wall/Partners/sorel", "wait 0.5"});
  EXPECT_EQ(FramesOf("Audio/Skill/sorelSkill", 0).size(), 1u);
}

TEST_F(WallSceneBase, TheSkillPanelListsTheFormsSkills) {
  Run({"click /Canvas/OpenDevice", "wait 1", "press /World/Device/Img/Button", "release", "wait 3"});
  ASSERT_EQ(VessaRiseEye::instance->Trans, "Kaelo");
  Run({"click /Canvas/SkillOpen", "frames 1"});
  GameObject* list = session.scene()->FindPath("/Canvas/SkillPanel/List");
  ASSERT_TRUE(list);
  std::vector<std::string> names;
  for (const auto& child : list->children())
    if (child->IsAlive()) names.push_back(child->name());
  EXPECT_EQ(names, (std::vector<std::string>{"KaeloSkill1", "KaeloSkill2"})) << "the gap at 3 ends the list";

  Run({"click /Canvas/SkillPanel/List/KaeloSkill1", "wait 3"});
  std::vector<std::string> played;
  for (const auto& e : trace.Of("video"))
    if (e["op"] == "play") played.push_back(e["clip"]);
  EXPECT_EQ(played, (std::vector<std::string>{"Video/KaeloSkill1"}));
  for (int i = 0; i < 6; ++i) Run({"click /Canvas/SkillPanel/List/KaeloSkill2", "wait 3"});
  EXPECT_EQ(log.Count("0") + log.Count("1"), 6) << "the second skill has another video: each click draws";

  Run({"click /Canvas/SkillPanel/Close", "frames 2"});
  int left = 0;
  for (const auto& child : list->children()) left += child->IsAlive() ? 1 : 0;
  EXPECT_EQ(left, 0) << "hiding the panel removes its buttons";
}
