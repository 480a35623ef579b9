#pragma once
// The lens animator: drives the lens light's two-colour gradient and glow and the eye
// sprite over it, and owns the named light colours. Also the eighteen light preset
// sequences and SpawnWait (LightEyeAnimatorPresets.cpp).
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Math.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Scene/FieldCodec.h"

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

  // Other members (Play, PlayPreset, PlayAnimation, the sequence routines, _mat, _routine,
  // _routine1) are declared below by the lens's own code.
};
