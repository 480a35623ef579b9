// The preset sequences against their table: each step's look when it begins, one loop into
// each animated step, the waits between steps, the endless runs they leave behind, and the
// two sequences that read the wall's last ready card.
#include "Assets/Scripts/Wall/Card.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "Engine/Core/Log.h"
#include "tests/Scripts/Lights/LensFixture.h"

using namespace eng;
using lights_test::Near;

namespace {
using L = LightEyeAnimator;
using Field = Color L::*;

struct Step {
  std::vector<Field> colors;  // empty: the rainbow
  int a, b, loops;
  float seconds;
  Field tint;
  bool eyeAtStart, eyeAtEnd;
  float wait;
};

struct Sequence {
  const char* name;
  void (L::*start)();
  std::vector<Step> steps;
};

const Field kRedBlue[] = {&L::red, &L::blue};

const std::vector<Sequence>& Table() {
  const std::vector<Field> redBlue(std::begin(kRedBlue), std::end(kRedBlue));
  static const std::vector<Sequence> table{
      {"RemixSkill", &L::StartRemixSkill,
       {{{}, 0, 5, 40, 0.25f, &L::yellow, true, false, 10}, {redBlue, 0, 1, 1, 0, &L::yellow, false, false, 0}}},
      {"KaeloNormal", &L::StartKaeloNormal,
       {{{&L::qing}, 0, 0, 1, 0, &L::yellow, true, true, 0.5f},
        {{}, 0, 5, 24, 0.25f, &L::yellow, true, false, 6},
        {{&L::qing}, 0, 0, 1, 0, &L::yellow, false, false, 0}}},
      {"KaeloRed", &L::StartKaeloRed,
       {{{&L::orange}, 0, 0, 1, 0, &L::yellow, true, true, 1.2f},
        {{&L::red, &L::orange, &L::yellow}, 0, 2, 15, 0.5f, &L::yellow, true, false, 7.5f},
        {{&L::orange}, 0, 0, 1, 0, &L::yellow, false, false, 0}}},
      {"KaeloBlue", &L::StartKaeloBlue,
       {{{&L::blue}, 0, 0, 1, 0, &L::yellow, true, true, 1.2f},
        {{&L::blue, &L::purple, &L::qing}, 0, 2, 15, 0.5f, &L::yellow, true, false, 7.5f},
        {{&L::blue}, 0, 0, 1, 0, &L::yellow, false, false, 0}}},
      {"KaeloPelioRiseTouch", &L::StartKaeloPelioRiseTouch,
       {{redBlue, 0, 1, 1, 0, &L::yellow, false, false, 2.38f},
        {redBlue, 0, 1, 0, 0.5f, &L::yellow, false, false, 0}}},
      {"KaeloPelioRise", &L::StartKaeloPelioRise,
       {{redBlue, 0, 1, 1, 0, &L::yellow, true, true, 0.5f},
        {{}, 0, 5, 40, 0.25f, &L::yellow, true, false, 10},
        {redBlue, 0, 1, 1, 0, &L::yellow, false, false, 0}}},
      {"KaeloBeyondTouch", &L::StartKaeloBeyondTouch,
       {{{&L::purple}, 0, 0, 1, 0, &L::yellow, false, false, 2.38f},
        {{&L::purple, &L::none}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0}}},
      {"KaeloBeyond", &L::StartKaeloBeyond,
       {{{&L::purple}, 0, 0, 1, 0, &L::yellow, true, true, 2.8f},
        {{&L::purple, &L::qing}, 0, 5, 10, 0.75f, &L::yellow, true, false, 7.5f},
        {{&L::purple}, 0, 0, 1, 0, &L::yellow, false, false, 0}}},
      {"KaeloSyTouch", &L::StartKaeloSyTouch,
       {{{&L::gold}, 0, 0, 1, 0, &L::yellow, false, false, 2.38f},
        {{&L::gold, &L::none}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0}}},
      {"KaeloSy", &L::StartKaeloSy,
       {{{&L::gold}, 0, 0, 1, 0, &L::qing, true, true, 1.1f},
        {{&L::gold, &L::qing}, 0, 5, 9, 0.75f, &L::qing, true, false, 6.75f},
        {{&L::gold}, 0, 0, 1, 0, &L::qing, false, false, 0}}},
      {"KaeloYxTouch", &L::StartKaeloYxTouch,
       {{{&L::red}, 0, 0, 1, 0, &L::yellow, false, false, 2.38f},
        {{&L::red, &L::none}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0}}},
      {"KaeloYx", &L::StartKaeloYx,
       {{{&L::red}, 0, 0, 1, 0, &L::yellow, true, true, 1.1f},
        {{&L::red, &L::gold}, 0, 1, 9, 0.75f, &L::yellow, true, false, 6.75f},
        {{&L::red}, 0, 0, 1, 0, &L::yellow, false, false, 0}}},
      {"KaelouTouch", &L::StartKaelouTouch,
       {{{&L::gray}, 0, 0, 1, 0, &L::yellow, false, false, 2.38f},
        {{&L::gray, &L::none}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0}}},
      {"Kaelou", &L::StartKaelou,
       {{{&L::gray}, 0, 0, 1, 0, &L::yellow, true, true, 1.1f},
        {{&L::red, &L::qing, &L::gray}, 0, 2, 10, 0.75f, &L::yellow, true, false, 7.5f},
        {{&L::gray}, 0, 0, 1, 0, &L::yellow, false, false, 0}}},
      {"OpenWall", &L::StartOpenWall,
       {{{}, 0, 1, 8, 0.25f, &L::yellow, false, false, 2}, {redBlue, 0, 1, 1, 0, &L::yellow, false, false, 0}}},
      {"SpawnWaitRemix", &L::StartSpawnWaitRemix,
       {{{}, 0, 1, 12, 0.25f, &L::yellow, false, false, 3}, {{}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0}}},
      // The second step is BackToDefault, whose look is this.
      {"Remix", &L::StartRemix,
       {{{}, 0, 5, 40, 0.25f, &L::yellow, true, false, 10}, {redBlue, 0, 1, 1, 0, &L::yellow, false, false, 0}}},
  };
  return table;
}

// One loop of an animated step moves each colour to the next entry; half a frame of easing
// at either end of a loop stays within this.
constexpr float kLoopTolerance = 0.05f;
}  // namespace

class Presets : public lights_test::LensFixture {
 protected:
  void SetUp() override { Create(); }

  std::vector<Color> ColorsOf(const Step& step) const {
    if (step.colors.empty()) return animator->rainbowColors;
    std::vector<Color> out;
    for (Field f : step.colors) out.push_back(animator->*f);
    return out;
  }
  Color At(const std::vector<Color>& c, int index) const {
    return c[static_cast<size_t>(LightEyeAnimator::Wrap(index, static_cast<int>(c.size())))];
  }
  void Until(double start, double seconds) {
    while (!TimeHasPassed(Now(), start, seconds)) Frames(1);
  }

  // The look at the frame the step begins: its start colours (an animated step is one
  // frame of easing in), the glow at its peak and the eye as the step sets it.
  void ExpectStepBegins(const Step& step, const std::string& where) {
    const auto c = ColorsOf(step);
    const bool immediate = step.seconds <= 0;
    const float tolerance = immediate ? 1e-6f : 0.02f;
    EXPECT_TRUE(Near(A(), At(c, step.a), tolerance)) << where;
    EXPECT_TRUE(Near(B(), At(c, step.b), tolerance)) << where;
    EXPECT_FLOAT_EQ(Glow(), animator->peakGlowIntensity) << where;
    EXPECT_EQ(EyeShown(), immediate ? step.eyeAtEnd : step.eyeAtStart) << where;
    EXPECT_TRUE(Near(EyeTint(), animator->*step.tint)) << where;
  }
  void ExpectOneLoopOn(const Step& step, const std::string& where) {
    const auto c = ColorsOf(step);
    EXPECT_TRUE(Near(A(), At(c, step.a + 1), kLoopTolerance)) << where << ", one loop on";
    EXPECT_TRUE(Near(B(), At(c, step.b + 1), kLoopTolerance)) << where << ", one loop on";
  }
};

TEST_F(Presets, EverySequenceFollowsItsTable) {
  for (const Sequence& sequence : Table()) {
    const double start = Now();
    LightEyeAnimator& lensAnimator = *animator;
    (lensAnimator.*sequence.start)();
    double at = 0;
    for (size_t i = 0; i < sequence.steps.size(); ++i) {
      const Step& step = sequence.steps[i];
      const std::string where = std::string(sequence.name) + " step " + std::to_string(i + 1);
      Until(start, at);  // the first step is on the lens when its starter returns
      ExpectStepBegins(step, where);
      if (step.seconds > 0) {
        Until(start, at + step.seconds);
        ExpectOneLoopOn(step, where);
      }
      if (step.wait > 0) {
        Until(start, at + step.wait - 2 * kFrame);
        EXPECT_EQ(EyeShown(), step.seconds > 0 ? step.eyeAtStart : step.eyeAtEnd)
            << where << ": its look holds until the wait ends";
      }
      at += step.wait;
    }
    // What the sequence leaves: an endless run goes on, an immediate look stays.
    Seconds(3);
    const Color a = A();
    Frames(7);
    const bool endless = sequence.steps.back().loops == 0;
    EXPECT_EQ(A() != a, endless) << sequence.name << " after its end";
  }
}

TEST_F(Presets, ANewSequenceCutsTheWaitingOneShort) {
  animator->StartKaeloNormal();
  Seconds(0.2);
  animator->StartKaeloRed();
  EXPECT_TRUE(Near(A(), animator->orange)) << "the new first look is on at once";
  Seconds(1);  // past KaeloNormal's first wait: its rainbow never comes
  EXPECT_TRUE(Near(A(), animator->orange));
  EXPECT_TRUE(EyeShown());
}

TEST_F(Presets, LooksPlayedDuringAWaitAreReplacedWhenItEnds) {
  animator->StartKaeloPelioRise();
  Seconds(0.2);
  animator->SetNone();
  EXPECT_TRUE(Near(A(), animator->none));
  EXPECT_FALSE(EyeShown());
  Seconds(0.3);  // the sequence's second step: the rainbow, eye shown
  EXPECT_TRUE(Near(A(), animator->red, 0.02f));
  EXPECT_TRUE(EyeShown());
}

class ReadyCards : public Presets {
 protected:
  void SetUp() override {
    Presets::SetUp();
    // The wall and its cards stay hidden: only their fields are read.
    GameObject* holder = Object("Holder", nullptr, false);
    wall = Add<Wall>(Object("Wall", holder));
    first = Add<Card>(Object("First", holder));
    last = Add<Card>(Object("Last", holder));
    first->eyeColor = CharColor::red;
    first->lightColor = CharColor::red;
    wall->readyList = {Ref<Card>(first), Ref<Card>(last)};
    Wall::instance = wall;
  }
  void TearDown() override { Wall::instance.reset(); }

  Wall* wall = nullptr;
  Card* first = nullptr;
  Card* last = nullptr;
};

TEST_F(ReadyCards, SpawnStartTakesItsColoursFromTheLastCardsEye) {
  struct Case {
    CharColor eye;
    bool cool;
  };
  const Case cases[] = {{CharColor::green, true},  {CharColor::blue, true},   {CharColor::purple, true},
                        {CharColor::qing, true},   {CharColor::white, false}, {CharColor::red, false},
                        {CharColor::gold, false}, {CharColor::dgray, false}};
  for (const Case& c : cases) {
    last->eyeColor = c.eye;
    const double start = Now();
    animator->StartSpawnStart();
    const Color first = c.cool ? animator->blue : animator->red;
    const Color second = c.cool ? animator->purple : animator->yellow;
    const std::string where = std::to_string(static_cast<int>(c.eye));
    EXPECT_TRUE(Near(A(), first, 0.02f)) << where;
    EXPECT_TRUE(Near(B(), second, 0.02f)) << where;
    EXPECT_TRUE(Near(EyeTint(), animator->SetColor(c.eye))) << where;
    EXPECT_TRUE(EyeShown()) << where;
    Until(start, 4 - 2 * kFrame);
    EXPECT_TRUE(EyeShown()) << where << ": the entrance runs for its whole wait";
    Until(start, 4);
    EXPECT_TRUE(Near(A(), animator->red)) << where;
    EXPECT_TRUE(Near(B(), animator->blue)) << where;
    EXPECT_FALSE(EyeShown()) << where;
  }
}

TEST_F(ReadyCards, SpawnWaitBlinksBetweenNoneAndTheLastCardsLight) {
  const std::pair<CharColor, Color> cases[] = {{CharColor::gold, animator->gold},
                                               {CharColor::white, {0, 0, 0, 0}},
                                               {CharColor::dyellow, {0, 0, 0, 0}},
                                               {CharColor::dgray, {0, 0, 0, 0}}};
  for (const auto& [light, shown] : cases) {
    last->lightColor = light;
    animator->SpawnWait();
    EXPECT_TRUE(Near(A(), animator->none, 0.02f));
    EXPECT_TRUE(Near(B(), animator->none, 0.02f));
    EXPECT_FALSE(EyeShown());
    Seconds(0.4);
    EXPECT_TRUE(Near(A(), shown, kLoopTolerance)) << static_cast<int>(light);
    Seconds(0.4);
    EXPECT_TRUE(Near(A(), animator->none, kLoopTolerance)) << "and back, without end";
  }
}

TEST_F(ReadyCards, WithoutAReadyCardNothingLightsAndOneWarningSays) {
  animator->BackToDefault();
  wall->readyList.clear();
  animator->StartSpawnStart();
  animator->SpawnWait();
  Wall::instance.reset();
  animator->SpawnWait();
  EXPECT_EQ(log.Count("[LightEyeAnimator] 卡墙没有就绪的卡片，灯光取消。"), 3);
  Seconds(1);
  EXPECT_TRUE(Near(A(), animator->red));
  EXPECT_TRUE(Near(B(), animator->blue));
}
