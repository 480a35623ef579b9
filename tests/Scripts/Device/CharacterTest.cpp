// The figure's clip events: the cross-fade and who may release the lock, the cape, the
// shine and masks of the current figure, the fall effect; and the armor's events.
#include <gtest/gtest.h>

#include "tests/Scripts/Device/DeviceFixture.h"

using devtest::DeviceFixture;

class Figure : public DeviceFixture {
 protected:
  Character* Clone(eng::GameObject* form) {
    return scene->Instantiate(*form, anchor)->GetComponent<Character>();
  }
  static float Alpha(const Character* c) { return c->spriteRenderer->color().a; }
};

TEST_F(Figure, CrossFadeHandsOverAfterAQuarterSecond) {
  const eng::Ref<Character> red = StartIn("Kaelored", kaeloRed);
  red->spriteRenderer->SetColor({1, 1, 1, 1});
  red->kaeloArmor->SetActive(true);
  Character* base = Clone(kaelo);
  base->spriteRenderer->SetEnabled(false);
  device->isHenshining = true;
  const double started = Now();

  base->ChangeChar();
  EXPECT_FALSE(red->kaeloArmor->activeSelf()) << "the old figure's armor goes at once";
  EXPECT_TRUE(base->spriteRenderer->enabled());
  Seconds(0.1);
  EXPECT_GT(Alpha(red.get()), 0);
  EXPECT_LT(Alpha(red.get()), 1);
  EXPECT_GT(Alpha(base), 0);
  EXPECT_EQ(device->curChar, red);
  base->SetHenshinFalse();
  EXPECT_TRUE(device->isHenshining) << "not current yet: the lock stays";

  Seconds(Character::kFadeSeconds - (Now() - started));
  EXPECT_EQ(device->curChar.get(), base);
  EXPECT_FLOAT_EQ(Alpha(base), 1);
  EXPECT_FALSE(eng::Alive(red));
  base->SetHenshinFalse();
  EXPECT_FALSE(device->isHenshining);
}

TEST_F(Figure, OnlyTheCurrentFigureReleasesTheLockButTheArmorAlwaysDoes) {
  Character* current = StartIn("Kaelo", kaelo);
  Character* partner = scene->Instantiate(*kaeloBeyond, nullptr)->GetComponent<Character>();
  device->isHenshining = true;
  partner->SetHenshinFalse();
  EXPECT_TRUE(device->isHenshining);
  current->SetHenshinFalse();
  EXPECT_FALSE(device->isHenshining);

  KaeloArmor* armor = partner->kaeloArmor->GetComponent<KaeloArmor>();
  armor->SetHenshinTrue();
  EXPECT_TRUE(device->isHenshining);
  armor->SetHenshinFalse();
  EXPECT_FALSE(device->isHenshining);
  partner->SetHenshinTrue();
  EXPECT_TRUE(device->isHenshining);
}

TEST_F(Figure, FastChangeReplacesTheCurrentFigureAtOnce) {
  const eng::Ref<Character> old = StartIn("Kaelo", kaelo);
  Character* next = Clone(kaeloBlue);
  next->spriteRenderer->SetEnabled(false);
  next->ChangeCharFast();
  EXPECT_FALSE(eng::Alive(old));
  EXPECT_EQ(device->curChar.get(), next);
  EXPECT_TRUE(next->spriteRenderer->enabled());
}

TEST_F(Figure, AFigureThatIsAlreadyCurrentKeepsItselfOnAnotherChange) {
  const eng::Ref<Character> figure = StartIn("Kaelo", kaelo);
  figure->ChangeChar();
  Seconds(0.5);
  EXPECT_TRUE(eng::Alive(figure));
  EXPECT_EQ(device->curChar, figure);
  figure->ChangeCharFast();
  Frames(1);
  EXPECT_TRUE(eng::Alive(figure));
}

TEST_F(Figure, LateCrossFadeTakesThePlaceOfWhateverIsCurrentThen) {
  StartIn("Kaelo", kaelo);
  Character* slow = Clone(kaeloRed);
  const eng::Ref<Character> fast = Clone(kaeloBlue);
  slow->ChangeChar();
  fast->ChangeCharFast();
  Seconds(0.25);
  EXPECT_EQ(device->curChar.get(), slow);
  EXPECT_FALSE(eng::Alive(fast));
}

TEST_F(Figure, EffectsOnTheCurrentFigureNeedOne) {
  Frames(1);
  Character* newcomer = Clone(kaelo);
  newcomer->spriteRenderer->SetColor({1, 1, 1, 1});
  for (auto op : {&Character::SetNewChar, &Character::ShiningCurChar, &Character::SetCurCharMaskOut,
                  &Character::SetCurCharMaskIn})
    (newcomer->*op)();
  Seconds(0.5);
  EXPECT_FLOAT_EQ(Alpha(newcomer), 1);
  EXPECT_FALSE(newcomer->shining->activeSelf());
  EXPECT_EQ(newcomer->spriteRenderer->maskInteraction(), eng::MaskInteraction::None);
}

TEST_F(Figure, CurrentFigureEffectsAndOwnMasksReachTheRightSprite) {
  Character* current = StartIn("Kaelo", kaelo);
  current->spriteRenderer->SetColor({1, 1, 1, 1});
  Character* newcomer = Clone(kaeloRed);

  newcomer->SetCurCharMaskOut();
  EXPECT_EQ(current->spriteRenderer->maskInteraction(), eng::MaskInteraction::VisibleOutsideMask);
  newcomer->SetCurCharMaskIn();
  EXPECT_EQ(current->spriteRenderer->maskInteraction(), eng::MaskInteraction::VisibleInsideMask);
  newcomer->SetNewCharMaskIn();
  EXPECT_EQ(newcomer->spriteRenderer->maskInteraction(), eng::MaskInteraction::VisibleInsideMask);
  newcomer->SetNewCharNoMask();
  EXPECT_EQ(newcomer->spriteRenderer->maskInteraction(), eng::MaskInteraction::None);

  newcomer->ShiningCurChar();
  EXPECT_TRUE(current->shining->activeSelf());
  EXPECT_FALSE(newcomer->shining->activeSelf());
  newcomer->SetSpriteFalse();
  EXPECT_FALSE(newcomer->spriteRenderer->enabled());
  newcomer->SetSpriteTure();
  EXPECT_TRUE(newcomer->spriteRenderer->enabled());
  newcomer->SetNewChar();
  Seconds(Character::kFadeSeconds);
  EXPECT_FLOAT_EQ(Alpha(current), 0);
}

TEST_F(Figure, TheCapeFollowsTheDevicesCapeState) {
  Character* current = StartIn("Kaelo", kaelo);
  Character* newcomer = Clone(kaeloRed);
  eng::GameObject* currentCape = current->kaeloCape->gameObject();
  eng::GameObject* newCape = newcomer->kaeloCape->gameObject();

  newcomer->ShowCape();
  EXPECT_EQ(Triggers(newCape), (std::vector<std::string>{"app"}));
  EXPECT_FALSE(currentCape->activeSelf());
  currentCape->SetActive(true);
  newcomer->checkCape();
  EXPECT_FALSE(currentCape->activeSelf());
  EXPECT_EQ(Triggers(newCape).back(), "default");

  newcomer->ChangeCape();
  EXPECT_EQ(Triggers(newCape).back(), "disapp");
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Audio/tuo"}));
  EXPECT_FALSE(device->isCape);

  // Cape off: the next figure neither shows its cape nor hides the current one's.
  Character* third = Clone(kaeloBlue);
  currentCape->SetActive(true);
  third->ShowCape();
  third->checkCape();
  EXPECT_TRUE(Triggers(third->kaeloCape->gameObject()).empty());
  EXPECT_TRUE(currentCape->activeSelf());
  third->ChangeCape();
  EXPECT_EQ(Triggers(third->kaeloCape->gameObject()).back(), "app");
  EXPECT_TRUE(device->isCape);
}

TEST_F(Figure, FallDownShowsTheFallEffectOnce) {
  Character* figure = StartIn("Kaelo", kaelo);
  const size_t before = trace->Of("active").size();
  figure->FallDown();
  figure->FallDown();
  EXPECT_TRUE(dfall->activeSelf());
  EXPECT_EQ(trace->Of("active").size(), before + 1);
}

TEST_F(Figure, PeliosSound) {
  Character* figure = StartIn("KaeloPelioRise", kaeloPelioRise);
  figure->PlayPeliosSound();
  EXPECT_EQ(Sounds(), (std::vector<std::string>{"Audio/Pelioscap2"}));
}

struct ShakeCase {
  void (Character::*op)();
  float amount, duration;
};

class FigureShake : public Figure, public ::testing::WithParamInterface<ShakeCase> {};

TEST_P(FigureShake, AsksTheCameraForItsShake) {
  Character* figure = StartIn("Kaelo", kaelo);
  (figure->*GetParam().op)();
  EXPECT_FLOAT_EQ(shake->shakeAmount, GetParam().amount);
  EXPECT_FLOAT_EQ(shake->shakeDuration, GetParam().duration);
}

INSTANTIATE_TEST_SUITE_P(Shakes, FigureShake,
                         ::testing::Values(ShakeCase{&Character::ToShake, 0.1f, 0.1f},
                                           ShakeCase{&Character::ToShake2s, 0.2f, 2},
                                           ShakeCase{&Character::ToShake4s, 0.1f, 4}),
                         [](const auto& info) { return "Shake" + std::to_string(info.index); });

// --- the armor

TEST_F(Figure, TheArmorFiresItsTriggerEachTimeItIsSwitchedOn) {
  Character* figure = StartIn("Kaelo", kaelo);
  eng::GameObject* armor = figure->kaeloArmor.get();
  armor->SetActive(true);
  armor->SetActive(false);
  armor->SetActive(true);
  EXPECT_EQ(Triggers(armor), (std::vector<std::string>{"on", "on"}));
}

struct ArmorSoundCase {
  bool videoMode;
  const char* key;
  bool plays;
};

class ArmorSound : public Figure, public ::testing::WithParamInterface<ArmorSoundCase> {};

TEST_P(ArmorSound, IsLeftToTheVideoOfAnArmoredForm) {
  const ArmorSoundCase& c = GetParam();
  Character* figure = StartIn(c.key, kaelo);
  videoToggle->SetIsOnWithoutNotify(c.videoMode);
  figure->kaeloArmor->GetComponent<KaeloArmor>()->PlayKaeloArmor();
  EXPECT_EQ(SoundCount("Audio/KaeloArmor"), c.plays ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, ArmorSound,
                         ::testing::Values(ArmorSoundCase{false, "Kaelou", true},
                                           ArmorSoundCase{false, "Kaelousyy", true},
                                           ArmorSoundCase{true, "Kaelou", false},
                                           ArmorSoundCase{true, "Kaelousy", false},
                                           ArmorSoundCase{true, "Kaelousyy", false},
                                           ArmorSoundCase{true, "KaeloBeyond", true}),
                         [](const auto& info) {
                           return std::string(info.param.videoMode ? "Video" : "Plain") +
                                  info.param.key;
                         });
