// The light preset sequences: timed series of Play calls, one table per sequence. In the
// tables, R (an empty colour list) is the live rainbow list, loop count 1 with duration 0 is
// an immediate look, and loop count 0 is an endless run that outlives its sequence.
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Wall/Card.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "Engine/Core/Log.h"

namespace {
using L = LightEyeAnimator;
constexpr const char* kNoReadyCardWarning = "[LightEyeAnimator] 卡墙没有就绪的卡片，灯光取消。";

// The eye colours of the cool heroes, whose entrance runs in blue, purple and cyan.
bool IsCoolEye(CharColor eye) {
  return eye == CharColor::blue || eye == CharColor::purple || eye == CharColor::green ||
         eye == CharColor::qing;
}
}  // namespace

eng::Routine LightEyeAnimator::RunPreset(const PresetSequence& steps, eng::Color cardEyeColor) {
  // Every list is built once, from the colour fields as they are when the sequence starts.
  std::vector<ColorList> lists;
  lists.reserve(steps.size());
  for (const PresetStep& step : steps) lists.push_back(ColorsOf(step));

  for (size_t i = 0; i < steps.size(); ++i) {
    const PresetStep& step = steps[i];
    if (step.backToDefault) {
      BackToDefault();
    } else {
      const eng::Color tint = step.eyeTint ? this->*step.eyeTint : cardEyeColor;
      Play(lists[i], step.startIndexA, step.startIndexB, false, false, step.loopCount,
           step.loopDuration, tint, step.eyeAtStart, step.eyeAtEnd);
    }
    if (step.wait > 0) co_await eng::Wait(step.wait);
  }
}

ColorList LightEyeAnimator::ColorsOf(const PresetStep& step) const {
  if (step.colors.empty()) return LiveList(rainbowColors);
  std::vector<eng::Color> colors;
  colors.reserve(step.colors.size());
  for (ColorField field : step.colors) colors.push_back(this->*field);
  return OwnedList(std::move(colors));
}

void LightEyeAnimator::StartSequence(eng::Routine sequence) {
  StopAnimation1();
  _routine1 = StartCoroutine(std::move(sequence));
}

const Card* LightEyeAnimator::LastReadyCard() const {
  Wall* wall = Wall::instance.get();
  if (!wall || wall->readyList.empty()) return nullptr;
  return wall->readyList.back().get();
}

// --- the sequences
// Fields of a step: colours, A, B, loop count, seconds per loop, eye tint, eye at start, eye
// at end, wait before the next step.

eng::Routine LightEyeAnimator::RemixSkill() {
  static const PresetSequence steps{
      {{}, 0, 5, 40, 0.25f, &L::yellow, true, false, 10},
      {{&L::red, &L::blue}, 0, 1, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloNormal() {
  static const PresetSequence steps{
      {{&L::qing}, 0, 0, 1, 0, &L::yellow, true, true, 0.5f},
      {{}, 0, 5, 24, 0.25f, &L::yellow, true, false, 6},
      {{&L::qing}, 0, 0, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloRed() {
  static const PresetSequence steps{
      {{&L::orange}, 0, 0, 1, 0, &L::yellow, true, true, 1.2f},
      {{&L::red, &L::orange, &L::yellow}, 0, 2, 15, 0.5f, &L::yellow, true, false, 7.5f},
      {{&L::orange}, 0, 0, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloBlue() {
  static const PresetSequence steps{
      {{&L::blue}, 0, 0, 1, 0, &L::yellow, true, true, 1.2f},
      {{&L::blue, &L::purple, &L::qing}, 0, 2, 15, 0.5f, &L::yellow, true, false, 7.5f},
      {{&L::blue}, 0, 0, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloPelioRiseTouch() {
  static const PresetSequence steps{
      {{&L::red, &L::blue}, 0, 1, 1, 0, &L::yellow, false, false, 2.38f},
      {{&L::red, &L::blue}, 0, 1, 0, 0.5f, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloPelioRise() {
  static const PresetSequence steps{
      {{&L::red, &L::blue}, 0, 1, 1, 0, &L::yellow, true, true, 0.5f},
      {{}, 0, 5, 40, 0.25f, &L::yellow, true, false, 10},
      {{&L::red, &L::blue}, 0, 1, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloBeyondTouch() {
  static const PresetSequence steps{
      {{&L::purple}, 0, 0, 1, 0, &L::yellow, false, false, 2.38f},
      {{&L::purple, &L::none}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloBeyond() {
  static const PresetSequence steps{
      {{&L::purple}, 0, 0, 1, 0, &L::yellow, true, true, 2.8f},
      {{&L::purple, &L::qing}, 0, 5, 10, 0.75f, &L::yellow, true, false, 7.5f},
      {{&L::purple}, 0, 0, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloSyTouch() {
  static const PresetSequence steps{
      {{&L::gold}, 0, 0, 1, 0, &L::yellow, false, false, 2.38f},
      {{&L::gold, &L::none}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloSy() {
  static const PresetSequence steps{
      {{&L::gold}, 0, 0, 1, 0, &L::qing, true, true, 1.1f},
      {{&L::gold, &L::qing}, 0, 5, 9, 0.75f, &L::qing, true, false, 6.75f},
      {{&L::gold}, 0, 0, 1, 0, &L::qing, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloYxTouch() {
  static const PresetSequence steps{
      {{&L::red}, 0, 0, 1, 0, &L::yellow, false, false, 2.38f},
      {{&L::red, &L::none}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaeloYx() {
  static const PresetSequence steps{
      {{&L::red}, 0, 0, 1, 0, &L::yellow, true, true, 1.1f},
      {{&L::red, &L::gold}, 0, 1, 9, 0.75f, &L::yellow, true, false, 6.75f},
      {{&L::red}, 0, 0, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::KaelouTouch() {
  static const PresetSequence steps{
      {{&L::gray}, 0, 0, 1, 0, &L::yellow, false, false, 2.38f},
      {{&L::gray, &L::none}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::Kaelou() {
  static const PresetSequence steps{
      {{&L::gray}, 0, 0, 1, 0, &L::yellow, true, true, 1.1f},
      {{&L::red, &L::qing, &L::gray}, 0, 2, 10, 0.75f, &L::yellow, true, false, 7.5f},
      {{&L::gray}, 0, 0, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::OpenWall() {
  static const PresetSequence steps{
      {{}, 0, 1, 8, 0.25f, &L::yellow, false, false, 2},
      {{&L::red, &L::blue}, 0, 1, 1, 0, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::SpawnWaitRemix() {
  static const PresetSequence steps{
      {{}, 0, 1, 12, 0.25f, &L::yellow, false, false, 3},
      {{}, 0, 0, 0, 0.5f, &L::yellow, false, false, 0},
  };
  return RunPreset(steps);
}

eng::Routine LightEyeAnimator::Remix() {
  static const PresetSequence steps = [] {
    PresetStep backToDefault;
    backToDefault.backToDefault = true;
    return PresetSequence{{{}, 0, 5, 40, 0.25f, &L::yellow, true, false, 10}, backToDefault};
  }();
  return RunPreset(steps);
}

// The entrance of the ready selection takes its colours from the last card picked.
eng::Routine LightEyeAnimator::SpawnStart() {
  static const PresetSequence cool{
      {{&L::blue, &L::purple, &L::qing}, 0, 1, 8, 0.5f, nullptr, true, false, 4},
      {{&L::red, &L::blue}, 0, 1, 1, 0, &L::yellow, false, false, 0},
  };
  static const PresetSequence warm{
      {{&L::red, &L::yellow, &L::qing}, 0, 1, 8, 0.5f, nullptr, true, false, 4},
      {{&L::red, &L::blue}, 0, 1, 1, 0, &L::yellow, false, false, 0},
  };
  const Card* card = LastReadyCard();
  if (!card) {
    eng::Log::Warning(kNoReadyCardWarning, this);
    return {};
  }
  return RunPreset(IsCoolEye(card->eyeColor) ? cool : warm, SetColor(card->eyeColor));
}

void LightEyeAnimator::SpawnWait() {
  const Card* card = LastReadyCard();
  if (!card) {
    eng::Log::Warning(kNoReadyCardWarning, this);
    return;
  }
  Play(OwnedList({none, SetColor(card->lightColor)}), 0, 0, false, false, 0, 0.4f, yellow, false,
       false);
}

// --- the starters

void LightEyeAnimator::StartRemixSkill() { StartSequence(RemixSkill()); }
void LightEyeAnimator::StartKaeloNormal() { StartSequence(KaeloNormal()); }
void LightEyeAnimator::StartKaeloRed() { StartSequence(KaeloRed()); }
void LightEyeAnimator::StartKaeloBlue() { StartSequence(KaeloBlue()); }
void LightEyeAnimator::StartKaeloPelioRiseTouch() { StartSequence(KaeloPelioRiseTouch()); }
void LightEyeAnimator::StartKaeloPelioRise() { StartSequence(KaeloPelioRise()); }
void LightEyeAnimator::StartKaeloBeyondTouch() { StartSequence(KaeloBeyondTouch()); }
void LightEyeAnimator::StartKaeloBeyond() { StartSequence(KaeloBeyond()); }
void LightEyeAnimator::StartKaeloSyTouch() { StartSequence(KaeloSyTouch()); }
void LightEyeAnimator::StartKaeloSy() { StartSequence(KaeloSy()); }
void LightEyeAnimator::StartKaeloYxTouch() { StartSequence(KaeloYxTouch()); }
void LightEyeAnimator::StartKaeloYx() { StartSequence(KaeloYx()); }
void LightEyeAnimator::StartKaelouTouch() { StartSequence(KaelouTouch()); }
void LightEyeAnimator::StartKaelou() { StartSequence(Kaelou()); }
void LightEyeAnimator::StartOpenWall() { StartSequence(OpenWall()); }
void LightEyeAnimator::StartSpawnWaitRemix() { StartSequence(SpawnWaitRemix()); }
void LightEyeAnimator::StartRemix() { StartSequence(Remix()); }
void LightEyeAnimator::StartSpawnStart() { StartSequence(SpawnStart()); }
