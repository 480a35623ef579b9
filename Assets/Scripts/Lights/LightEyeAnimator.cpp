#include "Assets/Scripts/Lights/LightEyeAnimator.h"

#include <algorithm>
#include <limits>

#include "Assets/Scripts/Lights/GentleLights.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/TypeRegistry.h"

namespace {
constexpr const char* kEmptyListWarning = "[LightEyeAnimator] 颜色列表为空，动画取消。";
constexpr const char* kNoMaterialWarning =
    "[LightEyeAnimator] 未指定 Light 的 Renderer 或材质无效，动画取消。";
// Keeps a timed run from dividing by zero while still behaving as "practically instant".
constexpr float kShortestDuration = 0.0001f;
}  // namespace

void LightEyeAnimator::Awake() {
  instance = this;
  if (!eng::Alive(lightRenderer)) lightRenderer = gameObject()->GetComponent<eng::Renderer>();
  // The eye is the one thing this animator hides, so a hidden eye still counts.
  if (!eng::Alive(eyeRenderer))
    eyeRenderer = gameObject()->GetComponentInChildren<eng::SpriteRenderer>(true);
  for (const eng::Color& c : {red, orange, yellow, qing, blue, purple}) rainbowColors.push_back(c);
}

eng::MaterialPtr LightEyeAnimator::LightMaterial() {
  if (!_mat && eng::Alive(lightRenderer)) _mat = lightRenderer->material();
  return _mat;
}

eng::Color LightEyeAnimator::SetColor(CharColor color) const {
  switch (color) {
    case CharColor::blue: return blue;
    case CharColor::purple: return purple;
    case CharColor::red: return red;
    case CharColor::yellow: return yellow;
    case CharColor::green: return green;
    case CharColor::orange: return orange;
    case CharColor::none: return none;
    case CharColor::gray: return gray;
    case CharColor::qing: return qing;
    case CharColor::gold: return gold;
    default: return white;  // white, dyellow, dgray and values outside the enumeration
  }
}

int32_t LightEyeAnimator::Wrap(int32_t index, int32_t count) { return WrapWide(index, count); }

// Sums of a start index and a loop number can pass the 32-bit range on long endless runs.
int32_t LightEyeAnimator::WrapWide(int64_t index, int32_t count) {
  if (count <= 0) return 0;
  return static_cast<int32_t>(((index % count) + count) % count);
}

const eng::Color& LightEyeAnimator::ColorAt(const std::vector<eng::Color>& colors, int64_t index) {
  // A live list that something emptied mid-run reads as the fallback colour.
  if (colors.empty()) return white;
  return colors[static_cast<size_t>(WrapWide(index, static_cast<int32_t>(colors.size())))];
}

ColorList LightEyeAnimator::OwnedList(std::vector<eng::Color> colors) {
  return std::make_shared<const std::vector<eng::Color>>(std::move(colors));
}

ColorList LightEyeAnimator::LiveList(const std::vector<eng::Color>& list) const {
  // Not owning: the list is a member, and the runs reading it are stopped with the animator.
  return ColorList(ColorList(), &list);
}

// --- the fixed looks

void LightEyeAnimator::SetNone() {
  Play(OwnedList({none}), 0, 0, false, false, 1, 0, yellow, false, false);
}

void LightEyeAnimator::BackToDefault() {
  Play(OwnedList({red, blue}), 0, 1, false, false, 1, 0, yellow, false, false);
}

void LightEyeAnimator::OpenEye() {
  Play(OwnedList({red, blue}), 0, 1, false, true, 5, 0.5f, yellow, false, false);
}

void LightEyeAnimator::PlayNameLight(CharColor lightColor, CharColor eyeColor) {
  Play(OwnedList({SetColor(lightColor)}), 0, 0, false, false, 8, 0.5f, SetColor(eyeColor), true, true);
}

void LightEyeAnimator::TestPlay() {
  PlayPreset(0, 3, true, false, 0, 2, {1, 1, 1, 1}, true, true);
}

void LightEyeAnimator::TestStop() { StopAnimation(); }

void LightEyeAnimator::StopAnimation() {
  if (!_routine) return;
  StopCoroutine(_routine);
  _routine.Clear();
}

void LightEyeAnimator::StopAnimation1() {
  if (!_routine1) return;
  StopCoroutine(_routine1);
  _routine1.Clear();
}

// --- the gradient animation

eng::RoutineHandle LightEyeAnimator::Play(ColorList colors, int32_t startIndexA, int32_t startIndexB,
                                          bool fadeIn, bool fadeOut, int32_t loopCount,
                                          float loopDuration, eng::Color eyeColor,
                                          bool eyeActiveAtStart, bool eyeActiveAtEnd) {
  StopAnimation();
  _routine = StartCoroutine(PlayAnimation(std::move(colors), startIndexA, startIndexB, fadeIn, fadeOut,
                                          loopCount, loopDuration, eyeColor, eyeActiveAtStart,
                                          eyeActiveAtEnd));
  return _routine;
}

eng::RoutineHandle LightEyeAnimator::PlayPreset(int32_t startIndexA, int32_t startIndexB, bool fadeIn,
                                                bool fadeOut, int32_t loopCount, float loopDuration,
                                                eng::Color eyeColor, bool eyeActiveAtStart,
                                                bool eyeActiveAtEnd) {
  return Play(LiveList(presetColors), startIndexA, startIndexB, fadeIn, fadeOut, loopCount,
              loopDuration, eyeColor, eyeActiveAtStart, eyeActiveAtEnd);
}

eng::Routine LightEyeAnimator::PlayAnimation(ColorList colors, int32_t startIndexA, int32_t startIndexB,
                                             bool fadeIn, bool fadeOut, int32_t loopCount,
                                             float loopDuration, eng::Color eyeColor,
                                             bool eyeActiveAtStart, bool eyeActiveAtEnd) {
  if (!colors || colors->empty()) {
    eng::Log::Warning(kEmptyListWarning, this);
    co_return;
  }
  const eng::MaterialPtr mat = LightMaterial();
  if (!mat) {
    eng::Log::Warning(kNoMaterialWarning, this);
    co_return;
  }
  const std::vector<eng::Color>& c = *colors;

  if (loopDuration <= 0) {
    WriteGradient(*mat, ColorAt(c, startIndexA), ColorAt(c, startIndexB), peakGlowIntensity);
    TintEye(eyeColor);
    ShowEye(eyeActiveAtEnd);
    _routine.Clear();
    co_return;
  }

  loopDuration = std::max(loopDuration, kShortestDuration);
  const float fadeTime = std::max(glowFadeDuration, kShortestDuration);
  TintEye(eyeColor);
  ShowEye(eyeActiveAtStart);
  const bool infinite = loopCount <= 0;
  const float totalTime =
      infinite ? std::numeric_limits<float>::infinity() : loopDuration * static_cast<float>(loopCount);
  float elapsed = 0;

  for (int64_t loop = 0; infinite || loop < loopCount; ++loop) {
    const int64_t ia = WrapWide(startIndexA + loop, static_cast<int32_t>(c.size()));
    const int64_t ib = WrapWide(startIndexB + loop, static_cast<int32_t>(c.size()));
    const eng::Color aFrom = ColorAt(c, ia), aTo = ColorAt(c, ia + 1);
    const eng::Color bFrom = ColorAt(c, ib), bTo = ColorAt(c, ib + 1);
    float loopTime = 0;
    while (loopTime < loopDuration) {
      const float dt = eng::Time::deltaTime();
      elapsed += dt;
      loopTime += dt;
      const float t = Ease(eng::Clamp01(loopTime / loopDuration));
      WriteGradient(*mat, aFrom + (aTo - aFrom) * t, bFrom + (bTo - bFrom) * t,
                    GlowAt(fadeIn, fadeOut, infinite, elapsed, totalTime, fadeTime));
      co_await eng::NextFrame();
    }
  }

  WriteGradient(*mat, ColorAt(c, int64_t{startIndexA} + loopCount),
                ColorAt(c, int64_t{startIndexB} + loopCount), fadeOut ? 0.f : peakGlowIntensity);
  ShowEye(eyeActiveAtEnd);
  _routine.Clear();
}

float LightEyeAnimator::Ease(float t) const {
  if (useSmoothStep) t = t * t * (3 - 2 * t);
  return eng::Clamp01(t);
}

float LightEyeAnimator::GlowAt(bool fadeIn, bool fadeOut, bool infinite, float elapsed,
                               float totalTime, float fadeTime) const {
  const float in = fadeIn ? eng::Clamp01(elapsed / fadeTime) : 1.f;
  const float out = fadeOut && !infinite ? eng::Clamp01((totalTime - elapsed) / fadeTime) : 1.f;
  return std::min(in, out) * peakGlowIntensity;
}

void LightEyeAnimator::WriteGradient(eng::Material& mat, const eng::Color& a, const eng::Color& b,
                                     float glow) {
  if (!GentleLights::Active()) {
    flashLimit_.End();
    WriteLook(mat, {a, b, glow});
    return;
  }
  if (!flashLimit_.begun()) {
    flashLimit_.Begin({mat.GetColor(colorAProperty), mat.GetColor(colorBProperty),
                       mat.GetFloat(glowIntensityProperty)});
  }
  WriteLook(mat, flashLimit_.Toward({a, b, glow}, eng::Time::frameCount(), eng::Time::deltaTime()));
}

void LightEyeAnimator::WriteLook(eng::Material& mat, const LensLook& look) const {
  mat.SetColor(colorAProperty, look.a);
  mat.SetColor(colorBProperty, look.b);
  mat.SetFloat(glowIntensityProperty, look.glow);
}

void LightEyeAnimator::Update() {
  if (!flashLimit_.begun() || flashLimit_.reached()) return;
  const eng::MaterialPtr mat = LightMaterial();
  if (!mat) return;
  const LensLook target = flashLimit_.target();
  WriteGradient(*mat, target.a, target.b, target.glow);
}

void LightEyeAnimator::TintEye(const eng::Color& tint) {
  if (eng::Alive(eyeRenderer)) eyeRenderer->SetColor(tint);
}

void LightEyeAnimator::ShowEye(bool shown) {
  if (eng::Alive(eyeRenderer)) eyeRenderer->gameObject()->SetActive(shown);
}

RISEEYE_REGISTER(LightEyeAnimator) {
  type.Instance(&LightEyeAnimator::instance)
      .Field("lightRenderer", &LightEyeAnimator::lightRenderer)
      .Field("eyeRenderer", &LightEyeAnimator::eyeRenderer)
      .Field("presetColors", &LightEyeAnimator::presetColors)
      .Field("rainbowColors", &LightEyeAnimator::rainbowColors)
      .Field("blue", &LightEyeAnimator::blue)
      .Field("purple", &LightEyeAnimator::purple)
      .Field("red", &LightEyeAnimator::red)
      .Field("yellow", &LightEyeAnimator::yellow)
      .Field("orange", &LightEyeAnimator::orange)
      .Field("green", &LightEyeAnimator::green)
      .Field("qing", &LightEyeAnimator::qing)
      .Field("none", &LightEyeAnimator::none)
      .Field("gray", &LightEyeAnimator::gray)
      .Field("gold", &LightEyeAnimator::gold)
      .Field("colorAProperty", &LightEyeAnimator::colorAProperty)
      .Field("colorBProperty", &LightEyeAnimator::colorBProperty)
      .Field("glowIntensityProperty", &LightEyeAnimator::glowIntensityProperty)
      .Field("peakGlowIntensity", &LightEyeAnimator::peakGlowIntensity)
      .Field("glowFadeDuration", &LightEyeAnimator::glowFadeDuration)
      .Field("useSmoothStep", &LightEyeAnimator::useSmoothStep)
      .Operation("SetNone", &LightEyeAnimator::SetNone)
      .Operation("BackToDefault", &LightEyeAnimator::BackToDefault)
      .Operation("OpenEye", &LightEyeAnimator::OpenEye)
      .Operation("PlayNameLight", &LightEyeAnimator::PlayNameLight)
      .Operation("TestPlay", &LightEyeAnimator::TestPlay)
      .Operation("TestStop", &LightEyeAnimator::TestStop)
      .Operation("StopAnimation", &LightEyeAnimator::StopAnimation)
      .Operation("StopAnimation1", &LightEyeAnimator::StopAnimation1)
      .Operation("StartRemixSkill", &LightEyeAnimator::StartRemixSkill)
      .Operation("StartKaeloNormal", &LightEyeAnimator::StartKaeloNormal)
      .Operation("StartKaeloRed", &LightEyeAnimator::StartKaeloRed)
      .Operation("StartKaeloBlue", &LightEyeAnimator::StartKaeloBlue)
      .Operation("StartKaeloPelioRiseTouch", &LightEyeAnimator::StartKaeloPelioRiseTouch)
      .Operation("StartKaeloPelioRise", &LightEyeAnimator::StartKaeloPelioRise)
      .Operation("StartKaeloBeyondTouch", &LightEyeAnimator::StartKaeloBeyondTouch)
      .Operation("StartKaeloBeyond", &LightEyeAnimator::StartKaeloBeyond)
      .Operation("StartKaeloSyTouch", &LightEyeAnimator::StartKaeloSyTouch)
      .Operation("StartKaeloSy", &LightEyeAnimator::StartKaeloSy)
      .Operation("StartKaeloYxTouch", &LightEyeAnimator::StartKaeloYxTouch)
      .Operation("StartKaeloYx", &LightEyeAnimator::StartKaeloYx)
      .Operation("StartKaelouTouch", &LightEyeAnimator::StartKaelouTouch)
      .Operation("StartKaelou", &LightEyeAnimator::StartKaelou)
      .Operation("StartOpenWall", &LightEyeAnimator::StartOpenWall)
      .Operation("StartSpawnWaitRemix", &LightEyeAnimator::StartSpawnWaitRemix)
      .Operation("StartRemix", &LightEyeAnimator::StartRemix)
      .Operation("StartSpawnStart", &LightEyeAnimator::StartSpawnStart)
      .Operation("SpawnWait", &LightEyeAnimator::SpawnWait)
      .Operation("Play", &LightEyeAnimator::Play)
      .Operation("PlayPreset", &LightEyeAnimator::PlayPreset);
}
