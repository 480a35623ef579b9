// Opening and closing the device, the ring of form icons with its waiting loop, the long
// press, and the release of the lock when the device closes mid-transformation.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/Scripts/Device/DeviceFixture.h"

using devtest::DeviceFixture;
namespace lens = devtest::lens;

namespace {
constexpr double kEps = 1e-6;

std::vector<double> TimesOf(const std::vector<nlohmann::json>& sounds, const std::string& clip) {
  std::vector<double> out;
  for (const auto& e : sounds)
    if (e["clip"] == clip) out.push_back(e["t"].get<double>());
  return out;
}
}  // namespace

class OpenClose : public DeviceFixture {
 protected:
  eng::Vec3 ImgAt() const { return img->transform().localPosition(); }
};

TEST_F(OpenClose, TheVisualStatesFollowOpenRingAndClose) {
  Frames(1);
  device->transform().SetLocalScale({2, 2, 2});

  device->OpenVessaRiseEye();
  EXPECT_EQ(ImgAt(), VessaRiseEye::kImgOpen);
  for (auto* o : {openCard, openHuanIcon, backIcon}) EXPECT_TRUE(o->activeSelf()) << o->name();
  EXPECT_FALSE(openDevice->activeSelf());
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Audio/start"}));

  device->OpenHuan();
  EXPECT_EQ(ImgAt(), VessaRiseEye::kImgClosed);
  EXPECT_EQ(device->transform().localScale(), (eng::Vec3{1, 1, 1}));
  EXPECT_EQ(device->oriScale, (eng::Vec3{2, 2, 2}));
  EXPECT_TRUE(huan->activeSelf());
  for (auto* o : {settingButton, sizePanel, openHuanIcon})
    EXPECT_FALSE(o->activeSelf()) << o->name();

  device->CloseHuan();
  EXPECT_EQ(ImgAt(), VessaRiseEye::kImgOpen);
  EXPECT_EQ(device->transform().localScale(), (eng::Vec3{2, 2, 2}));
  for (auto* o : {settingButton, openHuanIcon, openCard}) EXPECT_TRUE(o->activeSelf()) << o->name();
  EXPECT_FALSE(huan->activeSelf());
  EXPECT_FALSE(sizePanel->activeSelf()) << "the size panel stays hidden";

  huan->SetActive(true);
  waitBg->SetActive(true);
  henshinBg->SetActive(true);
  device->isHenshin = true;
  device->isWaiting = true;
  device->Trans = "Kaelored";
  device->CloseVessaRiseEye();
  EXPECT_EQ(ImgAt(), VessaRiseEye::kImgClosed);
  for (auto* o : {openCard, openHuanIcon, backIcon, huan, henshinBg, waitBg})
    EXPECT_FALSE(o->activeSelf()) << o->name();
  EXPECT_FALSE(openDevice->activeSelf()) << "showing the opener again is scene wiring";
  EXPECT_EQ(Triggers(eye).back(), "default");
  EXPECT_FALSE(device->isHenshin);
  EXPECT_FALSE(device->isWaiting);
  EXPECT_EQ(device->Trans, "Kaelored");
}

TEST_F(OpenClose, CloseRemovesTheFigureAndStopsTheWallsRoutines) {
  Wall* wall = MakeWall();
  const eng::Ref<Character> figure = StartIn("Kaelo", kaelo);
  const eng::Ref<eng::GameObject> figureObject = figure->gameObject();
  device->waitCoroutine = wall->StartCoroutine(device->PlayWait("wait3", 0.5f, 0, false));
  Frames(1);
  device->CloseVessaRiseEye();
  EXPECT_EQ(device->curChar.get(), nullptr);
  EXPECT_FALSE(eng::Alive(figureObject));
  EXPECT_EQ(wall->RunningCoroutines(), 0);
}

TEST_F(OpenClose, OpeningTheRingTakesTheArmorOffButKeepsTheKey) {
  const eng::Ref<Character> figure = StartIn("Kaelou", kaelo);
  figure->kaeloArmor->SetActive(true);
  device->OpenHuan();
  EXPECT_EQ(Triggers(figure->kaeloArmor.get()).back(), "out");
  EXPECT_EQ(SoundCount("Audio/KaeloArmorOut"), 1);
  EXPECT_EQ(device->Trans, "Kaelou");
}

// --- the ring

struct RingCase {
  int index;
  float startX, endY;
  const char* touchSound;
  const char* waitSound;
  double times, delay;
  eng::Color lensA, lensB;
  const char* formKey;
};

class RingTable : public DeviceFixture, public ::testing::WithParamInterface<RingCase> {};

TEST_P(RingTable, TouchMovesArmsAndRepeatsTheWaitSound) {
  const RingCase& c = GetParam();
  Frames(1);
  device->OpenVessaRiseEye();
  device->OpenHuan();
  const double touched = Now();
  const size_t before = Sounds().size();
  device->TouchHuan(c.index);
  EXPECT_EQ(device->targetId, c.index);
  EXPECT_EQ(img->transform().localPosition(), (eng::Vec3{c.startX, 20, 0}));

  Seconds(0.1);
  EXPECT_FLOAT_EQ(img->transform().localPosition().y, c.endY);
  EXPECT_EQ(Sounds(before), (std::vector<std::string>{c.touchSound}));
  const auto [a, b] = LensColors();
  EXPECT_EQ(a, c.lensA);
  EXPECT_EQ(b, c.lensB);
  EXPECT_TRUE(device->isWaiting);
  EXPECT_FALSE(device->isReadyHenshin);
  EXPECT_TRUE(huan->activeSelf());

  Seconds(c.delay + 2 * c.times + 0.05);
  EXPECT_FALSE(huan->activeSelf()) << "the lead-in's end closes the ring";
  EXPECT_TRUE(device->isReadyHenshin);
  EXPECT_EQ(waitBg->activeSelf(), c.index == 1);
  const std::string wait = std::string("Audio/wait/") + c.waitSound;
  const std::vector<double> waits = TimesOf(trace->Of("sound"), wait);
  ASSERT_EQ(waits.size(), 3u);
  // Each wake lands on the first frame at or after its time, so a repeat can drift by a
  // frame per wait, never come early.
  for (size_t i = 0; i < waits.size(); ++i) {
    const double nominal = 0.1 + c.delay + static_cast<double>(i) * c.times;
    EXPECT_GE(waits[i] - touched, nominal - kEps) << "wait sound " << i;
    EXPECT_LE(waits[i] - touched, nominal + static_cast<double>(i + 2) / 60) << "wait sound " << i;
  }

  device->PressButton();
  EXPECT_EQ(device->Trans, c.formKey);
  EXPECT_FALSE(device->isReadyHenshin);
  const double pressed = Now();
  Seconds(c.times + 0.1);
  EXPECT_TRUE(TimesOf(trace->Of("sound"), wait).back() < pressed) << "the press ends the loop";
}

INSTANTIATE_TEST_SUITE_P(
    Icons, RingTable,
    ::testing::Values(RingCase{1, 2.7f, 9.8f, "Audio/Touch/TouchKaeloPelioRise", "wait1", 3.68,
                               2.26, lens::red, lens::blue, "KaeloPelioRise"},
                      RingCase{2, -1, 8.2f, "Audio/Touch/TouchKaeloBeyond", "waitz2", 2.4, 1.9,
                               lens::purple, lens::purple, "KaeloBeyond"},
                      RingCase{3, -0.09f, 9.77f, "Audio/Touch/TouchKaeloSy", "waitsy", 2.12, 2.8,
                               lens::gold, lens::gold, "Kaelosy"},
                      RingCase{4, -1.06f, 11.23f, "Audio/Touch/TouchKaeloyx", "waityx", 2.065, 2.25,
                               lens::red, lens::red, "Kaeloyx"},
                      // The armor keeps the empty key: there is no armored form of "no form".
                      RingCase{5, -2.74f, 9.62f, "Audio/Touch/TouchKaelou", "waitu", 1.788, 2.45,
                               lens::gray, lens::gray, ""}),
    [](const auto& info) { return "Icon" + std::to_string(info.param.index); });

TEST_F(OpenClose, TheFirstIconsWaitSoundComesAtTwoPointThreeSix) {
  Frames(1);
  device->TouchHuan(1);
  const double touched = Now();
  Seconds(2.36);
  EXPECT_NEAR(Now() - touched, 2.36, 1.0 / 60);
  EXPECT_EQ(SoundCount("Audio/wait/wait1"), 1);
  EXPECT_TRUE(waitBg->activeSelf());
  EXPECT_TRUE(device->isReadyHenshin);
}

TEST_F(OpenClose, ANewTouchReplacesTheRunningLoop) {
  Frames(1);
  device->TouchHuan(1);
  Seconds(2.5);
  ASSERT_TRUE(waitBg->activeSelf());
  device->OpenHuan();
  const double touched = Now();
  device->TouchHuan(3);
  EXPECT_FALSE(waitBg->activeSelf());
  EXPECT_EQ(device->targetId, 3);
  Seconds(0.1 + 2.8 - 1.0 / 60);
  EXPECT_TRUE(huan->activeSelf()) << "the new lead-in is still running";
  Frames(1);
  EXPECT_FALSE(huan->activeSelf());
  EXPECT_TRUE(device->isReadyHenshin);
  Seconds(4);
  const std::vector<double> oldLoop = TimesOf(trace->Of("sound"), "Audio/wait/wait1");
  EXPECT_TRUE(std::all_of(oldLoop.begin(), oldLoop.end(), [&](double t) { return t < touched; }));
  EXPECT_FALSE(waitBg->activeSelf()) << "only the Pelio rise choice shows the waiting background";
}

TEST_F(OpenClose, TwoTouchesWithinTheMoveLeaveOneLoop) {
  Frames(1);
  device->TouchHuan(1);
  Frames(2);
  device->TouchHuan(3);  // before the first move has ended: both moves end and act
  Seconds(6);
  EXPECT_EQ(SoundCount("Audio/wait/wait1"), 0) << "the first touch's loop was replaced";
  EXPECT_EQ(SoundCount("Audio/wait/waitsy"), 2);
}

TEST_F(OpenClose, ATouchOutsideTheRingOnlyClearsStateAndKeepsTheIndex) {
  Wall* wall = MakeWall();
  for (int index : {0, 6, -2}) {
    SCOPED_TRACE(index);
    Frames(1);
    wall->isReady = true;
    device->isWaiting = true;
    waitBg->SetActive(true);
    const eng::Vec3 before = img->transform().localPosition();
    const size_t since = Sounds().size();
    device->TouchHuan(index);
    EXPECT_EQ(device->targetId, index);
    EXPECT_FALSE(device->isWaiting);
    EXPECT_FALSE(wall->isReady);
    EXPECT_FALSE(waitBg->activeSelf());
    Seconds(0.5);
    EXPECT_EQ(img->transform().localPosition(), before);
    EXPECT_TRUE(Sounds(since).empty());
  }
}

TEST_F(OpenClose, ATouchDismissesTheWallsPartnerFigures) {
  Wall* wall = MakeWall();
  Frames(1);
  const eng::Ref<Character> partner =
      scene->Instantiate(*kaeloBeyond, nullptr)->GetComponent<Character>();
  wall->charList.emplace_back(partner);
  device->TouchHuan(2);
  EXPECT_FALSE(eng::Alive(partner));
  EXPECT_TRUE(wall->charList.empty());
}

TEST_F(OpenClose, AShortPressDuringTheLeadInStopsTheLoopBeforeItArms) {
  StartIn("Kaelosy", kaeloSy);
  device->TouchHuan(5);
  Seconds(1);
  device->PressButton();  // "Kaelosy" keeps the ring's targetId
  EXPECT_EQ(device->targetId, 5);
  EXPECT_EQ(device->Trans, "Kaelousy");
  Seconds(3);
  EXPECT_EQ(SoundCount("Audio/wait/waitu"), 0);
  EXPECT_FALSE(device->isReadyHenshin);
}

TEST_F(OpenClose, ACloseEndsTheWaitSounds) {
  Frames(1);
  device->TouchHuan(4);
  Seconds(0.1 + 2.25 + 0.05);
  ASSERT_EQ(SoundCount("Audio/wait/waityx"), 1);
  device->CloseVessaRiseEye();
  EXPECT_FALSE(device->isWaiting);
  Seconds(5);
  EXPECT_EQ(SoundCount("Audio/wait/waityx"), 1);
  device->TouchHuan(2);  // finds the old handle; stopping it again is harmless
  Seconds(0.1 + 1.9 + 0.05);
  EXPECT_EQ(SoundCount("Audio/wait/waitz2"), 1);
}

// --- the long press

class LongPress : public DeviceFixture {};

TEST_F(LongPress, WithTheRingOpenItOnlyClosesTheRing) {
  Frames(10);
  device->OpenHuan();
  device->PressButtonLong();
  EXPECT_FALSE(huan->activeSelf());
  EXPECT_TRUE(Triggers(button).empty());
  EXPECT_FALSE(ShookSinceReset());
}

TEST_F(LongPress, IsIgnoredWhileTheButtonIsHiddenOrTheDeviceIsLocked) {
  const eng::Ref<Character> figure = StartIn("Kaelo", kaelo);
  Frames(10);
  button->SetActive(false);
  device->PressButtonLong();
  button->SetActive(true);
  device->isHenshining = true;
  device->PressButtonLong();
  EXPECT_TRUE(Triggers(button).empty());
  EXPECT_TRUE(eng::Alive(figure));
  EXPECT_EQ(device->Trans, "Kaelo");
}

TEST_F(LongPress, WithoutAFigureItStopsAfterTheTriggerAndTheShake) {
  Frames(10);
  device->Trans = "Kaelo";
  device->PressButtonLong();
  EXPECT_EQ(Triggers(button), (std::vector<std::string>{"press"}));
  EXPECT_TRUE(ShookSinceReset());
  EXPECT_EQ(device->Trans, "Kaelo");
  EXPECT_TRUE(Sounds().empty());
}

struct ArmorOffCase {
  const char* key;
  const char* keyAfter;
};

class LongPressArmor : public DeviceFixture, public ::testing::WithParamInterface<ArmorOffCase> {};

TEST_P(LongPressArmor, TakesTheArmorOffAndDropsTheArmorFromTheKey) {
  const eng::Ref<Character> figure = StartIn(GetParam().key, kaelo);
  figure->kaeloArmor->SetActive(true);
  device->PressButtonLong();
  EXPECT_EQ(Triggers(figure->kaeloArmor.get()).back(), "out");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Audio/KaeloArmorOut"}));
  EXPECT_EQ(device->Trans, GetParam().keyAfter);
  EXPECT_TRUE(eng::Alive(figure));
}

INSTANTIATE_TEST_SUITE_P(Keys, LongPressArmor,
                         ::testing::Values(ArmorOffCase{"Kaelou", "Kaelo"},
                                           ArmorOffCase{"Kaelousy", "Kaelosy"},
                                           ArmorOffCase{"Kaelousyy", "Kaelousyy"},
                                           ArmorOffCase{"KaeloBeyond", "KaeloBeyond"}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(LongPress, FromTheBaseFormItPutsTheDeviceAway) {
  const eng::Ref<Character> figure = StartIn("Kaelo", kaelo);
  device->OpenVessaRiseEye();
  const size_t since = Sounds().size();
  device->PressButtonLong();
  EXPECT_FALSE(eng::Alive(figure));
  EXPECT_EQ(device->Trans, "");
  EXPECT_EQ(LensColors().first, lens::none);
  EXPECT_EQ(Sounds(since), (std::vector<std::string>{"Audio/Trans/fly"}));
  EXPECT_EQ(img->transform().localPosition(), VessaRiseEye::kImgClosed);
  EXPECT_FALSE(backIcon->activeSelf());

  Frames(1);
  device->PressButton();
  EXPECT_EQ(device->Trans, "Kaelo") << "the next press starts the cycle again";
}

TEST_F(LongPress, FromAnotherFormItGoesBackToTheBaseFormWithoutTheLock) {
  StartIn("Kaelored", kaeloRed);
  device->targetId = 6;
  device->PressButtonLong();
  EXPECT_EQ(device->targetId, 0);
  EXPECT_EQ(device->Trans, "Kaelo");
  EXPECT_FALSE(device->isHenshining);
  Seconds(0.5);
  EXPECT_EQ(LastFigure()->gameObject()->name(), "Kaelo(Clone)");
}

TEST_F(LongPress, DismissesTheWallsPartnerFigures) {
  Wall* wall = MakeWall();
  Frames(1);
  const eng::Ref<Character> partner =
      scene->Instantiate(*kaeloBeyond, nullptr)->GetComponent<Character>();
  wall->charList.emplace_back(partner);
  device->PressButtonLong();
  EXPECT_FALSE(eng::Alive(partner));
  EXPECT_EQ(Triggers(button), (std::vector<std::string>{"press"}));
}

// --- a close during a transformation

TEST_F(OpenClose, ACloseWithinTheFigureStepReleasesTheLock) {
  Frames(1);
  device->OpenVessaRiseEye();
  device->PressButton();
  Seconds(0.2);
  ASSERT_TRUE(device->isHenshining);
  device->CloseVessaRiseEye();
  EXPECT_FALSE(device->isHenshining);
  Seconds(1);
  EXPECT_TRUE(Figures().empty()) << "the stopped routine places nothing";

  device->OpenVessaRiseEye();
  device->PressButton();
  EXPECT_EQ(device->Trans, "Kaelored") << "the device answers again";
  EXPECT_TRUE(device->isHenshining);
}

TEST_F(OpenClose, ACloseDuringTheArmorsClipReleasesTheLock) {
  const eng::Ref<Character> figure = StartIn("Kaelo", kaelo);
  device->targetId = 5;
  device->isReadyHenshin = true;
  device->PressButton();
  Seconds(0.5);
  KaeloArmor* armor = figure->kaeloArmor->GetComponent<KaeloArmor>();
  armor->SetHenshinTrue();      // the armor's clip takes the lock...
  device->CloseVessaRiseEye();  // ...and goes with the figure before it gives it back
  EXPECT_FALSE(device->isHenshining);
  EXPECT_FALSE(eng::Alive(figure));
}

TEST_F(OpenClose, ACloseWhileIdleLeavesTheFlagsAsTheyWere) {
  Frames(1);
  device->isReadyHenshin = true;
  device->targetId = 3;
  device->CloseVessaRiseEye();
  EXPECT_TRUE(device->isReadyHenshin);
  EXPECT_EQ(device->targetId, 3);
  EXPECT_FALSE(device->isHenshining);
}
