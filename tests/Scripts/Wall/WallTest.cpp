// The card wall's selection flow: the staggered entrance and exit, closing into the ready
// state with figures and the waiting loop, the combination check, and what breaks, clears
// or destroys the figures.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Assets/Scripts/Wall/Partner.h"
#include "tests/Scripts/Wall/WallFixture.h"

namespace {
using eng::GameObject;
using walltest::WallFixture;

constexpr const char* kSelecting = "KaeloPelioRise";

class WallFlow : public WallFixture {
 protected:
  WallFlow() {
    for (const char* key : {"kaelo", "marid", "marid21", "brant", "sorel", "quill"}) AddCard(1, key);
    for (const char* key : {"tavren", "lisko"}) AddCard(2, key);
    int group = 3;
    for (const char* key : {"orvik", "ardel", "bexor", "calveth", "dunmar"}) AddCard(group++, key);
    for (const char* path : {"Audio/open", "Audio/close", "Audio/Remix", "Audio/partnerDisApp",
                             "Audio/wait/wait3", "Audio/wait/waitremix"})
      AddSound(path, 0.5);
    for (Card* card : Cards())
      resources.Add("Image/Character/" + card->RosterKey(), eng::AssetKind::Sprite, "f.png", 0, 128, 192);
  }

  std::vector<Card*> Cards() const {
    std::vector<Card*> out;
    for (const auto& ref : wall->cardsAll) out.push_back(ref.get());
    return out;
  }
  Card* Named(const std::string& key) const {
    for (Card* card : Cards())
      if (card && card->RosterKey() == key) return card;
    return nullptr;
  }
  // Opens the wall, lets the entrance finish and touches the cards in the selecting form.
  void OpenAndSelect(std::initializer_list<const char*> keys) {
    device->Trans = kSelecting;
    wall->ToOpen();
    Seconds(0.8);
    for (const char* key : keys) Named(key)->TouchCard();
  }
  std::vector<GameObject*> Figures() const {
    std::vector<GameObject*> out;
    for (const auto& child : partners->children())
      if (child->IsAlive()) out.push_back(child.get());
    return out;
  }
  std::vector<double> SoundTimes(const std::string& path) const {
    std::vector<double> out;
    for (const auto& s : Sounds())
      if (s.clip == path) out.push_back(s.t);
    return out;
  }
};
}  // namespace

TEST_F(WallFlow, TheEntranceIsStaggeredByGroupAndCard) {
  Play();
  wall->readyList.emplace_back(Named("tavren"));
  const double t0 = Now();
  wall->ToOpen();
  EXPECT_EQ(SoundClips(), (std::vector<std::string>{"Audio/open"}));
  EXPECT_TRUE(ani->activeSelf());
  EXPECT_FALSE(deviceButton->activeSelf()) << "the device button hides while the wall is open";
  EXPECT_TRUE(wall->readyList.empty());
  EXPECT_EQ(wall->cnt, 0);
  for (Card* card : Cards()) EXPECT_EQ(card->spriteRenderer->sortingLayerName(), "Card");

  Seconds(0.75);
  EXPECT_FALSE(wall->canTouch) << "touches keep their earlier value until the entrance ends";
  Seconds(0.05);
  EXPECT_TRUE(wall->canTouch);
  EXPECT_NEAR(Now(), t0 + 0.8, kFrame / 2);

  const auto open = TriggerTimes(wallAnimator->gameObject(), "open");
  ASSERT_EQ(open.size(), 1u);
  EXPECT_NEAR(open[0], t0 + 0.1, 1e-6);
  const std::vector<eng::Ref<Card>>* groups[] = {&wall->cards1, &wall->cards2, &wall->cards3,
                                                &wall->cards4, &wall->cards5, &wall->cards6,
                                                &wall->cards7};
  for (size_t g = 0; g < 7; ++g) {
    const double groupStart = t0 + 0.1 * static_cast<double>(g + 1);
    for (size_t j = 0; j < groups[g]->size(); ++j) {
      const auto times = TriggerTimes((*groups[g])[j]->gameObject(), "app");
      ASSERT_EQ(times.size(), 1u);
      // Each card waits 0.025 s after the one before; a wait ends on a frame.
      const double ideal = groupStart + 0.025 * static_cast<double>(j);
      EXPECT_GE(times[0], ideal - 1e-6) << "group " << g + 1 << " card " << j;
      EXPECT_LE(times[0], ideal + kFrame * static_cast<double>(j) + 1e-6) << "group " << g + 1 << " card " << j;
    }
  }
  EXPECT_GT(TriggerTimes(Named("quill")->gameObject(), "app")[0], TriggerTimes(Named("tavren")->gameObject(), "app")[0])
      << "a group of more than 4 cards overlaps the start of the next";
}

TEST_F(WallFlow, TouchesDuringTheEntranceFollowTheEarlierValue) {
  Play();
  wall->canTouch = true;
  wall->ToOpen();
  Seconds(0.5);
  EXPECT_TRUE(wall->canTouch);
}

TEST_F(WallFlow, TheExitTakesTheCardsOutAndHidesTheWall) {
  OpenAndSelect({});
  // What an earlier closing left: an empty closing must not touch it.
  wall->isReady = true;
  wall->remix = "Kept";
  Character* earlier = Add<Character>(Object("earlier", partners));
  wall->charList.emplace_back(earlier);
  deviceButton->SetActive(false);
  trace->events.clear();
  const double t0 = Now();
  wall->ToClose();  // nothing selected: the exit
  EXPECT_TRUE(deviceButton->activeSelf());
  EXPECT_EQ(SoundClips(), (std::vector<std::string>{"Audio/close"}));
  Seconds(0.65);
  EXPECT_TRUE(wall->canTouch) << "cards still take touches until 0.7 s into the exit";
  Seconds(0.05);
  EXPECT_FALSE(wall->canTouch);
  EXPECT_TRUE(ani->activeSelf());
  Seconds(0.5);
  EXPECT_FALSE(ani->activeSelf());
  EXPECT_NEAR(trace->Of("active").back()["t"].get<double>(), t0 + 1.2, kFrame / 2);
  EXPECT_NEAR(TriggerTimes(Named("kaelo")->gameObject(), "disapp")[0], t0, 1e-6);
  EXPECT_NEAR(TriggerTimes(Named("dunmar")->gameObject(), "disapp")[0], t0 + 0.6, 1e-6);
  EXPECT_TRUE(TriggerTimes(wallAnimator->gameObject(), "open").empty()) << "no \"open\" on the way out";
  EXPECT_TRUE(wall->isReady);
  EXPECT_EQ(wall->remix, "Kept");
  ASSERT_EQ(wall->charList.size(), 1u);
  EXPECT_EQ(wall->charList[0].get(), earlier);
  EXPECT_EQ(SoundCount("Audio/wait/wait3") + SoundCount("Audio/wait/waitremix"), 0);
}

TEST_F(WallFlow, ClosingASelectionStartsTheWaitingLoopItsCombinationCallsFor) {
  struct Case {
    std::initializer_list<const char*> keys;
    const char* combination;
    const char* loop;
    double firstWait;  // after the closing
    double every;
    bool remixSound;
  };
  const Case cases[] = {
      {{"marid", "quill"}, "MaridQuill", "Audio/wait/wait3", kFrame, 3.925, false},
      {{"tavren"}, "0", "Audio/wait/wait3", kFrame, 3.925, false},
      {{"brant", "sorel", "marid"}, "MaridBrantSorel", "Audio/wait/waitremix", 3.6, 4, true},
  };
  Play();
  for (const Case& c : cases) {
    OpenAndSelect(c.keys);
    const double t0 = Now();
    const double before = Sounds().empty() ? -1 : Sounds().back().t;
    wall->ToClose();
    EXPECT_EQ(wall->remix, c.combination);
    EXPECT_EQ(SoundClips(before).size() == 1 && SoundClips(before)[0] == "Audio/Remix", c.remixSound)
        << c.combination;
    Seconds(8.5);
    std::vector<double> waits;
    for (double t : SoundTimes(c.loop))
      if (t > t0) waits.push_back(t - t0);
    ASSERT_GE(waits.size(), 2u) << c.combination;
    EXPECT_NEAR(waits[0], c.firstWait, kFrame) << c.combination;
    EXPECT_NEAR(waits[1] - waits[0], c.every, kFrame) << c.combination;
    EXPECT_TRUE(device->waitCoroutine.IsRunning());
    wall->DestroyAllChar();
    Seconds(1.5);
  }
}

TEST_F(WallFlow, TheReadyStateHoldsArrangedFiguresForTheSelection) {
  Named("marid")->haveVideo = true;
  OpenAndSelect({"marid", "quill", "marid"});
  deviceButton->SetActive(false);
  wall->ToClose();
  EXPECT_TRUE(wall->isReady);
  EXPECT_FALSE(wall->canTouch);
  EXPECT_TRUE(deviceButton->activeSelf());
  EXPECT_TRUE(ani->activeSelf()) << "the cards stay until the exit";
  for (Card* card : Cards()) EXPECT_EQ(card->spriteRenderer->sortingLayerName(), "Default");
  EXPECT_EQ(wall->remix, "MaridQuill") << "a card chosen twice counts once";

  const auto figures = Figures();
  ASSERT_EQ(figures.size(), 3u);
  // Each figure comes in before it takes the card's name.
  int appearances = 0;
  for (const auto& e : trace->Of("trigger"))
    appearances += e["object"] == "/Wall/Partners/Partner(Clone)" && e["name"] == "app" ? 1 : 0;
  EXPECT_EQ(appearances, 3);
  ASSERT_EQ(wall->charList.size(), 3u);
  const char* names[] = {"marid", "quill", "marid"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(figures[i]->name(), names[i]);
    EXPECT_EQ(wall->charList[i]->gameObject(), figures[i]) << "in selection order";
    EXPECT_EQ(wall->charList[i]->spriteRenderer->sprite(), Named(names[i])->charSprite);
    EXPECT_EQ(figures[i]->GetComponent<Partner>()->haveVideo, i != 1);
  }
  // Two or more figures start on the left of the target at (0, 1).
  EXPECT_FLOAT_EQ(figures[0]->transform().localPosition().x, -0.5f);
  EXPECT_FLOAT_EQ(figures[1]->transform().localPosition().x, 0.5f);
  EXPECT_FLOAT_EQ(figures[2]->transform().localPosition().x, -1);
}

TEST_F(WallFlow, OneFigureStandsRightOfTheTarget) {
  OpenAndSelect({"quill"});
  wall->ToClose();
  ASSERT_EQ(Figures().size(), 1u);
  EXPECT_FLOAT_EQ(Figures()[0]->transform().localPosition().x, 0.5f);
  EXPECT_FLOAT_EQ(Figures()[0]->transform().localPosition().y, 1);
}

TEST_F(WallFlow, TheCombinationIsTheSelectionAsASetIgnoringCase) {
  Play();
  const auto select = [&](std::initializer_list<const char*> keys) {
    wall->readyList.clear();
    for (const char* key : keys) {
      Card* card = Named(key);
      if (!card) card = Add<Card>(Object(key, ani->Child(1)));
      wall->readyList.emplace_back(card);
    }
    return wall->CheckCombination();
  };
  EXPECT_EQ(select({"marid", "quill"}), "MaridQuill");
  EXPECT_EQ(select({"quill", "marid"}), "MaridQuill");
  EXPECT_EQ(select({"QUILL", "Marid"}), "MaridQuill");
  EXPECT_EQ(select({"marid", "quill", "marid"}), "MaridQuill");
  EXPECT_EQ(select({"marid", "quill", "marid21"}), "Marid21Quill");
  EXPECT_EQ(select({"brant", "sorel", "marid"}), "MaridBrantSorel");
  EXPECT_NE(select({"brant", "sorel"}), "MaridBrantSorel") << "a subset is not its superset";
  EXPECT_EQ(select({"marid", "quill", "tavren"}), "0");
  EXPECT_EQ(select({"marid"}), "0") << "every row has two keys at least";
  EXPECT_EQ(select({}), "0");

  // Cards gone since they were chosen are left out.
  select({"marid", "quill", "tavren"});
  scene->Destroy(Named("tavren")->gameObject());
  EXPECT_EQ(wall->CheckCombination(), "MaridQuill");
  wall->readyList.emplace_back(nullptr);
  EXPECT_EQ(wall->CheckCombination(), "MaridQuill");
  scene->Destroy(Named("marid")->gameObject());
  scene->Destroy(Named("quill")->gameObject());
  EXPECT_EQ(wall->CheckCombination(), "0");
}

TEST_F(WallFlow, PairedCombinationsFormWithOrWithoutTheMainHero) {
  Play();
  std::map<std::string, std::vector<const CombinationRow*>> byKey;
  for (const CombinationRow& row : wall->combinations.rows()) byKey[row.combination].push_back(&row);
  int pairs = 0;
  for (const auto& [combination, rows] : byKey) {
    if (rows.size() < 2) continue;
    ++pairs;
    for (const CombinationRow* row : rows) {
      wall->readyList.clear();
      for (const std::string& key : row->keys) wall->readyList.emplace_back(Add<Card>(Object(key, ani)));
      EXPECT_EQ(wall->CheckCombination(), combination);
    }
  }
  EXPECT_EQ(pairs, 4);
}

TEST_F(WallFlow, OpeningAgainLeavesTheFiguresOut) {
  OpenAndSelect({"marid", "quill"});
  wall->ToClose();
  wall->ToOpen();
  EXPECT_EQ(wall->charList.size(), 2u);
  EXPECT_EQ(Figures().size(), 2u);
  EXPECT_TRUE(wall->isReady);
  EXPECT_TRUE(wall->readyList.empty());
  EXPECT_EQ(wall->remix, "MaridQuill");
  EXPECT_FALSE(device->waitCoroutine.IsRunning()) << "opening stops the loop the wall runs";
}

TEST_F(WallFlow, BreakingClearingAndDestroyingTheFigures) {
  OpenAndSelect({"marid", "quill"});
  wall->ToClose();
  const auto figures = Figures();
  wall->BreakChar();
  EXPECT_TRUE(clean->activeSelf());
  for (GameObject* f : figures) EXPECT_EQ(Triggers(f), (std::vector<std::string>{"break"}));
  EXPECT_EQ(wall->charList.size(), 2u) << "broken figures stay listed";

  wall->ClearAllChar();
  EXPECT_TRUE(wall->charList.empty());
  EXPECT_EQ(SoundCount("Audio/partnerDisApp"), 1);
  for (GameObject* f : figures) {
    EXPECT_TRUE(f->IsAlive()) << "cleared, not destroyed";
    EXPECT_EQ(Triggers(f).back(), "disapp");
  }

  OpenAndSelect({"tavren"});
  wall->ToClose();
  const eng::Ref<GameObject> figure = Figures().back();
  EXPECT_FLOAT_EQ(figure->transform().localPosition().x, 1) << "placed after the figures left out";
  const double t0 = Now();
  wall->DestroyAllChar();
  EXPECT_FALSE(figure) << "gone at once";
  EXPECT_TRUE(wall->charList.empty());
  EXPECT_TRUE(wall->readyList.empty());
  EXPECT_FALSE(wall->isReady);
  EXPECT_NEAR(SoundTime("Audio/close", t0), t0, 1e-9);
  Seconds(1.2);
  EXPECT_FALSE(ani->activeSelf()) << "the full exit";
}

TEST_F(WallFlow, ThePressSchedulesTheExitFiveSecondsOn) {
  OpenAndSelect({"marid"});
  wall->ToClose();
  const double t0 = Now();
  wall->ToDisApp();
  wall->StopAllCoroutines();
  Seconds(4.9);
  EXPECT_EQ(SoundCount("Audio/close"), 0);
  Seconds(0.2);
  EXPECT_NEAR(SoundTime("Audio/close", t0), t0 + 5, kFrame / 2) << "stopping routines does not cancel it";
}

TEST_F(WallFlow, ClosingAgainKeepsOneWaitingLoop) {
  OpenAndSelect({"marid", "quill"});
  wall->ToClose();
  wall->ToClose();
  const double t0 = Now();
  Seconds(8);
  int waits = 0;
  for (double t : SoundTimes("Audio/wait/wait3")) waits += t > t0 ? 1 : 0;
  EXPECT_EQ(waits, 3) << "at 0, 3.925 and 7.85 s: the first loop was stopped";
}

TEST_F(WallFlow, CardsGetTheirTriggersFromTheirOwnObject) {
  Play();
  Card* card = Named("dunmar");
  card->animator = nullptr;
  wall->SetBright();
  wall->ToOpen();
  Seconds(1);
  EXPECT_EQ(card->animator.get(), card->GetComponent<eng::Animator>()) << "taken again for the entrance";
  EXPECT_EQ(Triggers(card->gameObject()), (std::vector<std::string>{"app"}));
  wall->SetBright();
  for (Card* c : Cards()) EXPECT_EQ(Triggers(c->gameObject()).back(), "bri");
}
