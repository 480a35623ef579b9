#pragma once
// The lens animator: drives the lens light's two-colour gradient and glow and the eye
// sprite over it, and owns the named light colours. Also the eighteen light preset
// sequences and SpawnWait (LightEyeAnimatorPresets.cpp).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Assets/Scripts/Lights/LensFlashLimit.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Math.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/FieldCodec.h"

class Card;

enum class CharColor : int32_t {
  blue = 0,
  purple = 1,
  red = 2,
  yellow = 3,
  white = 4,
  green = 5,
  orange = 6,
  none = 7,
  gray = 8,
  qing = 9,
  dyellow = 10,
  dgray = 11,
  gold = 12,
};

template <>
struct eng::EnumNames<CharColor> {
  static constexpr const char* names[] = {"blue",  "purple", "red",  "yellow",  "white", "green", "orange",
                                          "none",  "gray",   "qing", "dyellow", "dgray", "gold"};
};

// A colour list as the gradient animation reads it: a list owned with the run, or a live
// list of the animator's (the rainbow) that is read afresh at each lookup.
using ColorList = std::shared_ptr<const std::vector<eng::Color>>;

class LightEyeAnimator : public eng::BehaviourOf<LightEyeAnimator> {
 public:
  static inline eng::Ref<LightEyeAnimator> instance;
  // Never assigned anywhere: transparent black, the fallback of SetColor.
  static inline eng::Color white{0, 0, 0, 0};

  eng::Ref<eng::Renderer> lightRenderer;
  eng::Ref<eng::SpriteRenderer> eyeRenderer;
  std::vector<eng::Color> presetColors{{1, 0.235f, 0.078f, 1}, {1, 0.85f, 0.2f, 1},
                                       {0.35f, 1, 0.45f, 1},   {0.078f, 0.784f, 1, 1},
                                       {0.45f, 0.35f, 1, 1},   {1, 0.25f, 0.75f, 1},
                                       {1, 1, 1, 1}};
  std::vector<eng::Color> rainbowColors;
  eng::Color blue, purple, red, yellow, orange, green, qing, none, gray, gold;
  std::string colorAProperty = "_GradientColorA";
  std::string colorBProperty = "_GradientColorB";
  std::string glowIntensityProperty = "_GlowIntensity";
  float peakGlowIntensity = 8;
  float glowFadeDuration = 0.5f;
  bool useSmoothStep = true;

  void Awake() override;
  // Carries a held-back look on towards what was asked (gentle lights), or shows it whole
  // once the setting is off.
  void Update() override;

  eng::MaterialPtr LightMaterial();
  eng::Color SetColor(CharColor color) const;
  static int32_t Wrap(int32_t index, int32_t count);

  // The fixed looks.
  void SetNone();
  void BackToDefault();
  void OpenEye();
  void PlayNameLight(CharColor lightColor, CharColor eyeColor);
  void TestPlay();
  void TestStop();
  void StopAnimation();
  void StopAnimation1();

  // Preset sequences: each stops the running sequence and starts its own.
  void StartRemixSkill();
  void StartKaeloNormal();
  void StartKaeloRed();
  void StartKaeloBlue();
  void StartKaeloPelioRiseTouch();
  void StartKaeloPelioRise();
  void StartKaeloBeyondTouch();
  void StartKaeloBeyond();
  void StartKaeloSyTouch();
  void StartKaeloSy();
  void StartKaeloYxTouch();
  void StartKaeloYx();
  void StartKaelouTouch();
  void StartKaelou();
  void StartOpenWall();
  void StartSpawnWaitRemix();
  void StartRemix();
  void StartSpawnStart();
  void SpawnWait();

  // Starts a gradient animation in place of the running one; the first frame (or, with a
  // loop duration of 0 or less, the final look) is on the lens when this returns.
  eng::RoutineHandle Play(ColorList colors, int32_t startIndexA, int32_t startIndexB, bool fadeIn,
                          bool fadeOut, int32_t loopCount, float loopDuration, eng::Color eyeColor,
                          bool eyeActiveAtStart, bool eyeActiveAtEnd);
  eng::RoutineHandle PlayPreset(int32_t startIndexA, int32_t startIndexB, bool fadeIn, bool fadeOut,
                                int32_t loopCount, float loopDuration, eng::Color eyeColor,
                                bool eyeActiveAtStart, bool eyeActiveAtEnd);
  eng::Routine PlayAnimation(ColorList colors, int32_t startIndexA, int32_t startIndexB, bool fadeIn,
                             bool fadeOut, int32_t loopCount, float loopDuration, eng::Color eyeColor,
                             bool eyeActiveAtStart, bool eyeActiveAtEnd);

  // A list of the animator's own that a run reads afresh at each lookup; it lives as long as
  // the animator, which owns every run.
  ColorList LiveList(const std::vector<eng::Color>& list) const;

  // The preset sequence routines; other parts start them through their starters.
  eng::Routine RemixSkill();
  eng::Routine KaeloNormal();
  eng::Routine KaeloRed();
  eng::Routine KaeloBlue();
  eng::Routine KaeloPelioRiseTouch();
  eng::Routine KaeloPelioRise();
  eng::Routine KaeloBeyondTouch();
  eng::Routine KaeloBeyond();
  eng::Routine KaeloSyTouch();
  eng::Routine KaeloSy();
  eng::Routine KaeloYxTouch();
  eng::Routine KaeloYx();
  eng::Routine KaelouTouch();
  eng::Routine Kaelou();
  eng::Routine OpenWall();
  eng::Routine SpawnWaitRemix();
  eng::Routine Remix();
  eng::Routine SpawnStart();

 private:
  // One step of a preset sequence, in the terms of the preset table.
  using ColorField = eng::Color LightEyeAnimator::*;
  struct PresetStep {
    std::vector<ColorField> colors;  // empty: the live rainbow list
    int32_t startIndexA = 0, startIndexB = 0;
    int32_t loopCount = 1;
    float loopDuration = 0;
    ColorField eyeTint = nullptr;  // null: the eye colour of the last ready card
    bool eyeAtStart = false, eyeAtEnd = false;
    float wait = 0;  // seconds before the next step
    bool backToDefault = false;  // the step is BackToDefault() instead of a Play
  };
  using PresetSequence = std::vector<PresetStep>;

  eng::Routine RunPreset(const PresetSequence& steps, eng::Color cardEyeColor = {});
  void StartSequence(eng::Routine sequence);
  ColorList ColorsOf(const PresetStep& step) const;
  static ColorList OwnedList(std::vector<eng::Color> colors);
  // A run's colour lookup: any index is wrapped into the list as it is now.
  static const eng::Color& ColorAt(const std::vector<eng::Color>& colors, int64_t index);
  static int32_t WrapWide(int64_t index, int32_t count);
  // The last card of the wall's ready selection, or null when there is none.
  const Card* LastReadyCard() const;

  void WriteGradient(eng::Material& mat, const eng::Color& a, const eng::Color& b, float glow);
  void WriteLook(eng::Material& mat, const LensLook& look) const;
  void ShowEye(bool shown);
  void TintEye(const eng::Color& tint);
  float GlowAt(bool fadeIn, bool fadeOut, bool infinite, float elapsed, float totalTime,
               float fadeTime) const;
  float Ease(float t) const;

  eng::MaterialPtr _mat;
  eng::RoutineHandle _routine;
  eng::RoutineHandle _routine1;
  LensFlashLimit flashLimit_;
};
