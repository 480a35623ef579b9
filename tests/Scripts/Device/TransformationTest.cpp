// The device button's short press, the eye button and the transformation routine: the
// form table, the key cycle, both modes, the armor case, the wall branch and the lock.
#include <gtest/gtest.h>

#include <algorithm>

#include "Engine/Core/Application.h"
#include "tests/Scripts/Device/DeviceFixture.h"

using devtest::DeviceFixture;
namespace lens = devtest::lens;

namespace {
constexpr double kEps = 1e-6;

struct FormCase {
  int targetId;
  const char* keyBefore;
  const char* key;
  const char* figure;  // template name
  eng::Color lensA, lensB;
};

std::string CloneOf(const std::string& templateName) { return templateName + "(Clone)"; }
}  // namespace

class Transformation : public DeviceFixture {};

// --- the form table, reached through an armed ring choice

class FormTable : public DeviceFixture, public ::testing::WithParamInterface<FormCase> {};

TEST_P(FormTable, ArmedPressAppliesTheRowAndPlacesItsFigureAfterHalfASecond) {
  const FormCase& c = GetParam();
  Frames(1);
  device->Trans = c.keyBefore;
  device->targetId = c.targetId;
  device->isReadyHenshin = true;
  const double pressed = Now();
  device->PressButton();

  EXPECT_EQ(device->Trans, c.key);
  EXPECT_TRUE(device->isHenshining);
  EXPECT_FALSE(device->isReadyHenshin);
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Audio/Trans/" + std::string(c.key)}));
  const auto [a, b] = LensColors();
  EXPECT_EQ(a, c.lensA);
  EXPECT_EQ(b, c.lensB);

  Frames(29);
  EXPECT_TRUE(Figures().empty()) << "the figure comes with the 0.5 s step, not before";
  Frames(1);
  ASSERT_EQ(Figures().size(), 1u);
  EXPECT_NEAR(Now() - pressed, 0.5, kEps);
  EXPECT_EQ(LastFigure()->gameObject()->name(), CloneOf(c.figure));
  EXPECT_EQ(device->curChar.get(), nullptr) << "only the figure's own events make it current";
  EXPECT_TRUE(device->isHenshining);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FormTable,
    ::testing::Values(
        FormCase{0, "KaeloBeyond", "Kaelo", "Kaelo", lens::qing, lens::qing},
        FormCase{1, "Kaelo", "KaeloPelioRise", "KaeloPelioRise", lens::red, lens::blue},
        FormCase{2, "Kaelo", "KaeloBeyond", "KaeloBeyond", lens::purple, lens::purple},
        FormCase{3, "Kaelo", "Kaelosy", "KaeloSy", lens::gold, lens::gold},
        FormCase{4, "Kaelo", "Kaeloyx", "KaeloYx", lens::red, lens::red},
        FormCase{6, "Kaelo", "Kaelored", "KaeloRed", lens::orange, lens::orange},
        FormCase{7, "Kaelo", "Kaeloblue", "KaeloBlue", lens::blue, lens::blue}),
    [](const auto& info) { return std::string(info.param.key); });

TEST_F(Transformation, PelioRiseSwapsTheWaitingBackgroundForItsOwn) {
  Frames(1);
  waitBg->SetActive(true);
  device->targetId = 1;
  device->isReadyHenshin = true;
  device->PressButton();
  EXPECT_FALSE(waitBg->activeSelf());
  EXPECT_TRUE(henshinBg->activeSelf());
}

TEST_F(Transformation, SyRemembersWhetherItCameFromYx) {
  Frames(1);
  for (const auto& [before, expected] : {std::pair{"Kaeloyx", true}, std::pair{"Kaelo", false}}) {
    device->Trans = before;
    device->targetId = 3;
    device->isReadyHenshin = true;
    device->isHenshining = false;
    device->PressButton();
    EXPECT_EQ(device->isSyyx, expected) << before;
  }
}

// --- the armor case

struct ArmorCase {
  const char* keyBefore;
  bool fromYx;
  const char* key;
};

class ArmorForm : public DeviceFixture, public ::testing::WithParamInterface<ArmorCase> {};

TEST_P(ArmorForm, PutsTheArmorOnTheCurrentFigureWithoutLockingThePress) {
  const ArmorCase& c = GetParam();
  Character* figure = StartIn(c.keyBefore, kaelo);
  device->isSyyx = c.fromYx;
  device->targetId = 5;
  device->isReadyHenshin = true;
  device->PressButton();

  EXPECT_EQ(device->Trans, c.key);
  EXPECT_FALSE(device->isHenshining) << "the armor's clip takes the lock itself";
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Audio/Trans/Kaelou"}));
  EXPECT_EQ(LensColors().first, lens::gray);
  Frames(29);
  EXPECT_FALSE(figure->kaeloArmor->activeSelf());
  Frames(1);
  EXPECT_TRUE(figure->kaeloArmor->activeSelf());
  EXPECT_EQ(Figures().size(), 1u) << "no new figure for the armor";
  EXPECT_EQ(Triggers(figure->kaeloArmor.get()), (std::vector<std::string>{"on"}));
}

INSTANTIATE_TEST_SUITE_P(Keys, ArmorForm,
                         ::testing::Values(ArmorCase{"Kaelo", false, "Kaelou"},
                                           ArmorCase{"Kaelosy", false, "Kaelousy"},
                                           ArmorCase{"Kaelosy", true, "Kaelousyy"},
                                           ArmorCase{"KaeloBeyond", false, "KaeloBeyond"}),
                         [](const auto& info) {
                           return std::string(info.param.keyBefore) +
                                  (info.param.fromYx ? "FromYx" : "");
                         });

TEST_F(Transformation, ArmorWithoutAFigureClonesTheBaseFormWearingIt) {
  Frames(1);
  device->Trans = "Kaelo";
  device->targetId = 5;
  device->isReadyHenshin = true;
  device->PressButton();
  Seconds(0.5);
  ASSERT_EQ(Figures().size(), 1u);
  EXPECT_EQ(LastFigure()->gameObject()->name(), CloneOf("Kaelo"));
  EXPECT_TRUE(LastFigure()->kaeloArmor->activeSelf());
}

TEST_F(Transformation, ArmorOnAFormWithoutArmoredVideoPlaysItsSoundInBothModes) {
  for (bool videoMode : {false, true}) {
    SCOPED_TRACE(videoMode ? "video mode" : "plain mode");
    StartIn("KaeloBeyond", kaeloBeyond);
    videoToggle->SetIsOnWithoutNotify(videoMode);
    const size_t since = Sounds().size();
    device->targetId = 5;
    device->isReadyHenshin = true;
    device->PressButton();
    Seconds(1);
    EXPECT_EQ(device->Trans, "KaeloBeyond");
    EXPECT_EQ(Sounds(since), (std::vector<std::string>{"Audio/Trans/Kaelou"}));
    EXPECT_TRUE(VideoPlays().empty());
    EXPECT_TRUE(trace->Of("video").empty()) << "nothing is even preloaded";
  }
}

TEST_F(Transformation, ASecondPressWithinTheArmorStepOnlyLetsTheSecondPlaceTheArmor) {
  Character* figure = StartIn("Kaelo", kaelo);
  device->targetId = 5;
  device->isReadyHenshin = true;
  device->PressButton();
  Seconds(0.3);
  const double second = Now();
  device->PressButton();  // not armed any more; "Kaelou" keeps targetId 5
  Seconds(0.5 - 0.3);
  EXPECT_FALSE(figure->kaeloArmor->activeSelf()) << "the first routine was stopped";
  Seconds(second + 0.5 - Now());
  EXPECT_TRUE(figure->kaeloArmor->activeSelf());
  EXPECT_EQ(Triggers(figure->kaeloArmor.get()).size(), 1u);
  EXPECT_EQ(SoundCount("Audio/Trans/Kaelou"), 2);
}

// --- the key cycle

TEST_F(Transformation, ShortPressesCycleTheBaseFormsFromTheEmptyKey) {
  Frames(1);
  struct Step {
    const char* key;
    const char* figure;
    eng::Color lensA;
  };
  const Step cycle[] = {{"Kaelo", "Kaelo", lens::qing},
                        {"Kaelored", "KaeloRed", lens::orange},
                        {"Kaeloblue", "KaeloBlue", lens::blue},
                        {"Kaelo", "Kaelo", lens::qing}};
  for (const Step& step : cycle) {
    SCOPED_TRACE(step.key);
    const size_t since = Sounds().size();
    device->PressButton();
    EXPECT_EQ(device->Trans, step.key);
    EXPECT_EQ(LensColors().first, step.lensA);
    EXPECT_EQ(Sounds(since), (std::vector<std::string>{"Audio/Trans/" + std::string(step.key)}));
    Seconds(0.5);
    Character* figure = SettleNewestFigure();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->gameObject()->name(), CloneOf(step.figure));
    EXPECT_EQ(device->curChar.get(), figure);
    EXPECT_FALSE(device->isHenshining);
    Frames(1);
    EXPECT_EQ(Figures().size(), 1u) << "the previous figure is gone";
  }
  // Both base-form clones had this path; each got the long entrance.
  EXPECT_EQ(Triggers(Figures().front()->gameObject()),
            (std::vector<std::string>{"henshin", "henshin"}));
}

TEST_F(Transformation, TheNewFigureIsDrawnOverThePreviousOne) {
  Character* previous = StartIn("Kaelo", kaelo);
  device->PressButton();
  Seconds(0.5);
  EXPECT_EQ(previous->spriteRenderer->sortingOrder(), -1);
  EXPECT_EQ(LastFigure()->spriteRenderer->sortingOrder(), 0);
}

TEST_F(Transformation, RedAndBlueTakeAShownArmorOff) {
  for (const char* key : {"Kaelo", "Kaelored"}) {
    SCOPED_TRACE(key);
    Character* figure = StartIn(key, kaelo);
    figure->kaeloArmor->SetActive(true);
    const size_t since = Sounds().size();
    device->PressButton();
    EXPECT_EQ(Triggers(figure->kaeloArmor.get()).back(), "out");
    const std::vector<std::string> sounds = Sounds(since);
    EXPECT_NE(std::find(sounds.begin(), sounds.end(), "Audio/KaeloArmorOut"), sounds.end());
    Seconds(0.5);
    SettleNewestFigure();
    Frames(1);
  }
}

TEST_F(Transformation, FormsOutsideTheCycleRunAgain) {
  const std::pair<const char*, int> forms[] = {{"KaeloBeyond", 2}, {"Kaelosy", 3}, {"Kaeloyx", 4}};
  for (const auto& [key, id] : forms) {
    SCOPED_TRACE(key);
    StartIn(key, kaeloBeyond);
    device->targetId = id;
    device->PressButton();
    EXPECT_EQ(device->Trans, key);
    EXPECT_EQ(device->targetId, id);
    Seconds(0.5);
    SettleNewestFigure();
    Frames(1);
  }
}

// --- the two modes

TEST_F(Transformation, VideoModePlaysThePressSoundAndStartsTheFormsVideoAfterSevenTenths) {
  Frames(1);
  videoToggle->SetIsOnWithoutNotify(true);
  const double pressed = Now();
  device->PressButton();
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Audio/Trans/press"}));
  EXPECT_EQ(videos->curName, "Kaelo");
  Seconds(0.5);
  EXPECT_EQ(Triggers(LastFigure()->gameObject()), (std::vector<std::string>{"fast"}));
  // A close stops the device's routines; the video is a delayed call and still starts.
  device->CloseVessaRiseEye();
  Seconds(0.2);
  const auto plays = VideoPlays();
  ASSERT_EQ(plays.size(), 1u);
  EXPECT_EQ(plays[0]["clip"], "Video/Kaelo");
  EXPECT_NEAR(plays[0]["t"].get<double>() - pressed, 0.7, kEps);
}

TEST_F(Transformation, PlainModeGivesTheBaseFormTheLongEntrance) {
  Frames(1);
  device->PressButton();
  Seconds(0.5);
  EXPECT_EQ(Triggers(LastFigure()->gameObject()), (std::vector<std::string>{"henshin"}));
  Seconds(1);
  EXPECT_TRUE(trace->Of("video").empty());
}

TEST_F(Transformation, VideoModeArmorOfAnArmoredFormUsesItsVideo) {
  StartIn("Kaelo", kaelo);
  videoToggle->SetIsOnWithoutNotify(true);
  device->targetId = 5;
  device->isReadyHenshin = true;
  device->PressButton();
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Audio/Trans/press"}));
  Seconds(0.7);
  ASSERT_EQ(VideoPlays().size(), 1u);
  EXPECT_EQ(VideoPlays()[0]["clip"], "Video/Kaelou");
}

TEST_F(Transformation, ShowKaeloBgOnlyInPlainMode) {
  Frames(1);
  videoToggle->SetIsOnWithoutNotify(true);
  device->ShowKaeloBg();
  EXPECT_FALSE(henshinKaeloBg->activeSelf());
  videoToggle->SetIsOnWithoutNotify(false);
  device->ShowKaeloBg();
  EXPECT_TRUE(henshinKaeloBg->activeSelf());
}

// --- guards and the other branches

TEST_F(Transformation, APressDuringATransformationChangesNothing) {
  Frames(10);
  device->isHenshining = true;
  device->Trans = "Kaelo";
  device->PressButton();
  EXPECT_EQ(device->Trans, "Kaelo");
  EXPECT_TRUE(Triggers(button).empty());
  EXPECT_FALSE(ShookSinceReset());
  Seconds(1);
  EXPECT_TRUE(Figures().empty());
  EXPECT_TRUE(Sounds().empty());
}

TEST_F(Transformation, PelioRiseUnarmedOpensTheWallOnlyWhenItsOpenerIsShown) {
  for (bool openerShown : {true, false}) {
    SCOPED_TRACE(openerShown ? "opener shown" : "opener hidden");
    Frames(10);
    wallOpenerClicks = 0;
    ResetShake();
    wallOpener->SetActive(openerShown);
    device->Trans = "KaeloPelioRise";
    device->waitCoroutine = device->StartCoroutine(device->PlayWait("wait1", 1, 0.5f, false));
    const size_t triggersBefore = Triggers(button).size();
    device->PressButton();
    EXPECT_EQ(wallOpenerClicks, openerShown ? 1 : 0);
    EXPECT_EQ(Triggers(button).size(), triggersBefore + 1);
    EXPECT_TRUE(ShookSinceReset());
    EXPECT_EQ(device->RunningCoroutines(), 0) << "the press stops the device's routines";
    EXPECT_EQ(device->Trans, "KaeloPelioRise");
    EXPECT_FALSE(device->isHenshining);
  }
}

TEST_F(Transformation, EyeButtonIsBlockedByEitherFlag) {
  for (const auto& [henshin, henshining] : {std::pair{true, false}, std::pair{false, true}}) {
    Frames(1);
    device->isHenshin = henshin;
    device->isHenshining = henshining;
    device->Trans = "Kaeloyx";
    device->PressKaeloEyeButton();
    EXPECT_EQ(device->Trans, "Kaeloyx");
    EXPECT_TRUE(Triggers(eye).size() == 1) << "only the first showing's \"default\"";
  }
}

TEST_F(Transformation, EyeButtonRunsTheBaseFormWhateverTheKey) {
  Frames(1);
  device->Trans = "Kaeloyx";
  device->targetId = 4;
  device->waitCoroutine = device->StartCoroutine(device->PlayWait("waityx", 1, 0, false));
  device->isWaiting = true;
  device->PressKaeloEyeButton();
  EXPECT_EQ(device->Trans, "Kaelo");
  EXPECT_EQ(device->targetId, 0);
  EXPECT_TRUE(device->isHenshining);
  EXPECT_EQ(Triggers(eye).back(), "press");
  EXPECT_FALSE(static_cast<bool>(device->waitCoroutine)) << "the routine stops the waiting loop";
  EXPECT_TRUE(device->isWaiting) << "the eye button leaves the flag alone";
  Seconds(2);
  EXPECT_EQ(SoundCount("Audio/wait/waityx"), 0);
  EXPECT_EQ(Figures().size(), 1u);
}

TEST_F(Transformation, CreationAndFirstShowing) {
  eng::Application::SetTargetFrameRate(30);
  img->transform().SetLocalPosition({1, 2, 3});
  Frames(1);
  EXPECT_EQ(eng::Application::targetFrameRate(), 60);
  EXPECT_TRUE(yzz->activeSelf());
  EXPECT_EQ(VessaRiseEye::instance.get(), device);
  EXPECT_EQ(img->transform().localPosition(), VessaRiseEye::kImgClosed);
  EXPECT_EQ(Triggers(eye), (std::vector<std::string>{"default"}));
}

// --- the wall branch

struct WallCase {
  const char* name;
  std::vector<bool> cardsHaveVideo;
  bool videoMode;
  bool shortRise;
};

class WallBranch : public DeviceFixture, public ::testing::WithParamInterface<WallCase> {};

TEST_P(WallBranch, AReadySelectionIsCalledOutInsteadOfTransforming) {
  const WallCase& c = GetParam();
  Wall* wall = MakeWall();
  for (size_t i = 0; i < c.cardsHaveVideo.size(); ++i)
    AddReadyCard(*wall, i == 0 ? "Hero" : "Other" + std::to_string(i), c.cardsHaveVideo[i]);
  Frames(1);
  wall->isReady = true;
  videoToggle->SetIsOnWithoutNotify(c.videoMode);
  device->Trans = "KaeloPelioRise";
  // The wall's closing runs the device's waiting loop on the wall's own runner.
  device->waitCoroutine = wall->StartCoroutine(device->PlayWait("wait3", 0.5f, 0, false));
  Frames(1);
  const double pressed = Now();
  const size_t before = Sounds().size();
  device->PressButton();

  EXPECT_FALSE(wall->isReady);
  EXPECT_FALSE(static_cast<bool>(device->waitCoroutine));
  EXPECT_EQ(Sounds(before),
            (std::vector<std::string>{c.shortRise ? "Audio/VessaRiseShort" : "Audio/VessaRise"}));
  if (!c.shortRise) {
    EXPECT_GE(device->RunningCoroutines(), 1) << "the roll call runs on the device";
  }
  Seconds(2);
  EXPECT_EQ(device->Trans, "KaeloPelioRise");
  EXPECT_TRUE(Figures().empty());
  EXPECT_FALSE(device->isHenshining);
  const std::vector<std::string> later = Sounds(before);
  EXPECT_EQ(std::count(later.begin(), later.end(), "Audio/wait/wait3"), 0) << "the loop ended";
  const auto plays = VideoPlays();
  if (c.shortRise) {
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["clip"], "Video/Hero");
    EXPECT_NEAR(plays[0]["t"].get<double>() - pressed, 2, kEps);
  } else {
    EXPECT_TRUE(plays.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Selections, WallBranch,
                         ::testing::Values(WallCase{"SoloCardWithVideo", {true}, true, true},
                                           WallCase{"PlainMode", {true}, false, false},
                                           WallCase{"CardWithoutVideo", {false}, true, false},
                                           WallCase{"TwoCards", {true, true}, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });
