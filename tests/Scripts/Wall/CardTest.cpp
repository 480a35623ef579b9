// A touch on a hero card: the feedback every accepted touch gives, the selection in the
// selecting form, the name and then the word with its subtitle or the held-touch sound.
#include <gtest/gtest.h>

#include "Assets/Scripts/Lights/CardEffect.h"
#include "Engine/Input/EventSystem.h"
#include "tests/Scripts/Wall/WallFixture.h"

namespace {
using walltest::WallFixture;

constexpr const char* kSelecting = "KaeloPelioRise";
// Seconds from the touch to the name step. With the length of the name clip below, the word is due
// 1.85 s after the touch.
constexpr double kNameAt = 0.85;
constexpr double kNameLength = 1.0;

// Touches a card through TouchCard in a chosen form and lets simulated time run through the steps
// that follow: feedback at once, the name after 0.85 s, then the word or the move sound. The form
// is read twice, at the touch for joining the selection and at the name step for what comes after
// it, so tests change it in between. Sounds and subtitle texts are read from the trace with their
// times, and effects are found as children of the card. The pointer is held and released
// separately from the touch.
class CardTouch : public WallFixture {
 protected:
  CardTouch() {
    card = AddCard(1, "marid");
    card->words = "Stand tall.";
    AddSound("Audio/touch", 0.4);
    AddSound("Audio/move", 0.5);
    AddSound("Audio/Name/marid", kNameLength);
    AddSound("Audio/Word/marid", 2);
    resources.Add("Image/Character/marid", eng::AssetKind::Sprite, "marid.png", 0, 128, 192);
  }

  std::vector<const CardEffect*> Effects() const {
    std::vector<const CardEffect*> out;
    for (const auto& child : card->gameObject()->children())
      if (const auto* e = child->GetComponent<CardEffect>()) out.push_back(e);
    return out;
  }
  // Every text the subtitle was given, in order; the empty string at the end of a run is the
  // subtitle being closed.
  std::vector<std::string> SubtitleTexts() const {
    std::vector<std::string> out;
    for (const auto& e : trace->Of("text"))
      if (e["object"] == subtitle->gameObject()->Path()) out.push_back(e["value"]);
    return out;
  }
  // Puts the pointer down without a target. TouchCard is called directly by the tests, so this
  // sets nothing but whether the touch counts as held.
  void HoldPointer() { scene->System<eng::EventSystem>().PointerDown(nullptr); }
  void ReleasePointer() { scene->System<eng::EventSystem>().PointerUp(); }

  Card* card = nullptr;
};
}  // namespace

TEST_F(CardTouch, WithoutTouchesAllowedNothingHappens) {
  OpenForTouches(kSelecting);
  wall->canTouch = false;
  card->TouchCard();
  // Long enough for a whole sequence, which would take 0.85 + 1 + 2 = 3.85 s, so a delayed step
  // could not slip past the checks.
  Seconds(4);
  EXPECT_TRUE(Sounds().empty());
  EXPECT_TRUE(Effects().empty());
  EXPECT_EQ(wall->cnt, 0);
  EXPECT_TRUE(wall->readyList.empty());
  EXPECT_FALSE(card->charSprite);
  EXPECT_FLOAT_EQ(shake->shakeAmount, 0.1f) << "no shake was asked for";
}

// The checks before time advances cover what happens within the call: the touch sound, the effect
// with the card's own sprite, the count and the shake. The rest comes from later steps.
TEST_F(CardTouch, OutsideTheSelectingFormTheNameIsFollowedByTheWord) {
  OpenForTouches("Kaelo");
  const double t0 = Now();
  card->TouchCard();
  EXPECT_EQ(SoundClips(), (std::vector<std::string>{"Audio/touch"}));
  ASSERT_EQ(Effects().size(), 1u);
  EXPECT_EQ(Effects()[0]->spriteRenderer->sprite(), card->spriteRenderer->sprite());
  EXPECT_EQ(Effects()[0]->spriteRenderer->sortingOrder(), 11);
  EXPECT_EQ(wall->cnt, 1);
  EXPECT_FLOAT_EQ(shake->shakeAmount, 0.05f);
  EXPECT_FLOAT_EQ(shake->shakeDuration, 0.05f);

  Seconds(4);
  EXPECT_TRUE(wall->readyList.empty());
  EXPECT_FALSE(card->charSprite) << "the figure picture is only for a selection";
  EXPECT_NEAR(SoundTime("Audio/Name/marid"), t0 + kNameAt, kFrame);
  const double wordAt = SoundTime("Audio/Word/marid");
  EXPECT_NEAR(wordAt, t0 + kNameAt + kNameLength, kFrame) << "the word follows the name";
  const auto voice = trace->Of("sound");
  EXPECT_EQ(voice.back()["source"], tip->audioSource->gameObject()->Path()) << "on the voice channel";
  EXPECT_EQ(voice.back()["volume"], 1);
  EXPECT_EQ(SubtitleTexts(), (std::vector<std::string>{"Stand tall.", ""}))
      << "shown for as long as the word lasts";
  EXPECT_EQ(SoundCount("Audio/move"), 0);
}

// The same card may stand in the selection twice; entries are per touch, not per card. Both
// touches run their own name step although they are one frame apart.
TEST_F(CardTouch, InTheSelectingFormEveryTouchJoinsTheSelection) {
  OpenForTouches(kSelecting);
  card->TouchCard();
  Frames(1);
  card->TouchCard();
  ASSERT_EQ(wall->readyList.size(), 2u);
  EXPECT_EQ(wall->readyList[0].get(), card);
  EXPECT_EQ(wall->readyList[1].get(), card);
  ASSERT_EQ(Effects().size(), 2u);
  EXPECT_EQ(Effects()[0]->spriteRenderer->sortingOrder(), 11);
  EXPECT_EQ(Effects()[1]->spriteRenderer->sortingOrder(), 12) << "each effect draws above the last";
  ASSERT_TRUE(card->charSprite);
  EXPECT_EQ(card->charSprite->path, "Image/Character/marid");
  Seconds(4);
  EXPECT_EQ(SoundCount("Audio/Name/marid"), 2) << "each touch says the name";
  EXPECT_EQ(SoundCount("Audio/Word/marid"), 0);
  EXPECT_TRUE(SubtitleTexts().empty());
}

// The move sound is due 0.3 s before the name ends, at 0.85 + 1.0 - 0.3 = 1.55 s. The early
// release at 1.4 s falls after the name has begun but before that moment, so it is the state at
// 1.55 s that decides.
TEST_F(CardTouch, AHeldTouchMovesJustBeforeTheNameEnds) {
  struct Case {
    const char* what;
    double releaseAfter;  // < 0: held throughout
    int moves;
  };
  const Case cases[] = {{"held", -1, 1}, {"released early", 1.4, 0}};
  OpenForTouches(kSelecting);
  for (const Case& c : cases) {
    HoldPointer();
    Frames(1);
    const double t0 = Now();
    card->TouchCard();
    if (c.releaseAfter >= 0) {
      Seconds(c.releaseAfter);
      ReleasePointer();
    }
    Seconds(3);
    ReleasePointer();
    Frames(1);
    int moves = 0;
    // The trace keeps the sounds of the previous case, so those from before this touch are left
    // out.
    for (const auto& sound : Sounds()) moves += sound.clip == "Audio/move" && sound.t >= t0 ? 1 : 0;
    EXPECT_EQ(moves, c.moves) << c.what;
    if (c.moves > 0) {
      EXPECT_NEAR(SoundTime("Audio/move", t0), t0 + kNameAt + kNameLength - 0.3, kFrame);
    }
  }
}

// The form is switched right after the touch, in both directions. Kaelo to selecting gives neither
// a selection nor a word; selecting to Kaelo gives both. The totals of 1 at the end therefore come
// from the second touch alone.
TEST_F(CardTouch, TheFormAtTheNameStepDecidesWhatFollows) {
  OpenForTouches("Kaelo");
  card->TouchCard();
  device->Trans = kSelecting;
  Seconds(4);
  EXPECT_TRUE(wall->readyList.empty()) << "joining is decided at the touch";
  EXPECT_EQ(SoundCount("Audio/Word/marid"), 0) << "the word is decided at the name step";

  device->Trans = kSelecting;
  card->TouchCard();
  device->Trans = "Kaelo";
  Seconds(4);
  EXPECT_EQ(wall->readyList.size(), 1u);
  EXPECT_EQ(SoundCount("Audio/Word/marid"), 1);
}

// The two cards lack opposite halves: lisko has a word clip but no name clip, orvik a name clip
// but no word clip. Both are without an effect to show.
TEST_F(CardTouch, MissingContentPlaysNothingInItsPlace) {
  Card* silent = AddCard(2, "lisko");  // no name clip, no word clip, no figure picture
  Card* wordless = AddCard(2, "orvik");
  AddSound("Audio/Name/orvik", 0.5);
  AddSound("Audio/Word/lisko", 1);
  for (Card* c : {silent, wordless}) c->cardEffectPre = nullptr;
  silent->words = "Quiet.";
  wordless->words = "Never heard.";
  OpenForTouches(kSelecting);
  silent->TouchCard();
  EXPECT_EQ(wall->cnt, 1) << "a touch counts without an effect to show";
  EXPECT_FALSE(silent->charSprite);
  // Lets the first touch get past its name step at 0.85 s while the form is still the selecting
  // one; otherwise the change below would give it a word as well.
  Seconds(1.5);

  device->Trans = "Kaelo";
  const double t0 = Now();
  silent->TouchCard();
  wordless->TouchCard();
  Seconds(3);
  EXPECT_EQ(wall->cnt, 3);
  // A missing name clip counts as no length, so the word is due one frame after the name step
  // instead of a second later.
  EXPECT_NEAR(SoundTime("Audio/Word/lisko"), t0 + kNameAt + kFrame, kFrame)
      << "no name clip: the word comes at the next frame";
  EXPECT_EQ(SoundCount("Audio/Word/orvik"), 0);
  EXPECT_FALSE(wordless->wordsClip);
  // The subtitle depends on the word clip: orvik has words set, but without a clip they are not
  // shown.
  EXPECT_EQ(SubtitleTexts(), (std::vector<std::string>{"Quiet.", ""})) << "only lisko's word is shown";
}
