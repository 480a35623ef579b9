// The lens animator: colour names, index wrapping, the gradient run in both modes, the glow
// fades, the fixed looks and the two warnings.
#include <algorithm>
#include <climits>

#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Scripts/Lights/LensFixture.h"

using namespace eng;
using lights_test::Mix;
using lights_test::Near;

namespace {
ColorList List(std::vector<Color> colors) {
  return std::make_shared<const std::vector<Color>>(std::move(colors));
}
float SmoothStep(float t) { return t * t * (3 - 2 * t); }
}  // namespace

TEST(LightEyeAnimatorWrap, WrapsAnyIndexIntoTheList) {
  struct Case {
    int32_t index, count, expected;
  };
  const Case cases[] = {{-1, 3, 2}, {5, 2, 1}, {7, 7, 0}, {0, 1, 0},       {-7, 3, 2},
                        {4, 0, 0},  {4, -3, 0}, {INT_MIN, 3, 1}, {INT_MAX, 2, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(LightEyeAnimator::Wrap(c.index, c.count), c.expected) << c.index << " in " << c.count;
}

class Animator : public lights_test::LensFixture {};

TEST_F(Animator, SetColorNamesTheFieldsAndFallsBackToTransparentBlack) {
  Create();
  using L = LightEyeAnimator;
  const Color transparent{0, 0, 0, 0};
  const std::pair<int, Color> cases[] = {
      {0, animator->blue},   {1, animator->purple}, {2, animator->red},   {3, animator->yellow},
      {4, transparent},      {5, animator->green},  {6, animator->orange}, {7, animator->none},
      {8, animator->gray},   {9, animator->qing},   {10, transparent},     {11, transparent},
      {12, animator->gold},  {13, transparent},     {-1, transparent}};
  for (const auto& [value, expected] : cases)
    EXPECT_TRUE(Near(animator->SetColor(static_cast<CharColor>(value)), expected)) << value;
  EXPECT_EQ(L::white, transparent) << "the class-wide white is never assigned";
}

TEST_F(Animator, CreationTakesTheRenderersItFindsAndAppendsTheRainbow) {
  const Color sceneEntry{0.3f, 0.3f, 0.3f, 1};
  animator->rainbowColors = {sceneEntry};
  Create();
  EXPECT_EQ(LightEyeAnimator::instance.get(), animator);
  EXPECT_EQ(animator->lightRenderer.get(), light);
  EXPECT_EQ(animator->eyeRenderer.get(), eye) << "the eye is found although it is hidden";
  const std::vector<Color> expected{sceneEntry,        animator->red,  animator->orange,
                                    animator->yellow,  animator->qing, animator->blue,
                                    animator->purple};
  EXPECT_EQ(animator->rainbowColors, expected);
}

TEST_F(Animator, TheLightMaterialIsTheRendererOwnCopyFetchedOnce) {
  Create();
  animator->BackToDefault();
  animator->OpenEye();
  const MaterialPtr first = animator->LightMaterial();
  EXPECT_EQ(animator->LightMaterial(), first);
  EXPECT_NE(first, asset);
  EXPECT_EQ(light->materialCopiesMade(), 1);
  EXPECT_TRUE(Near(asset->GetColor("_GradientColorA"), {})) << "the shared asset is untouched";
  EXPECT_TRUE(Near(A(), animator->red, 0.01f)) << "the renderer draws with its copy";
}

TEST_F(Animator, ImmediateModeWritesTheFinalLookAtOnce) {
  Create();
  struct Case {
    size_t listSize;
    int32_t a, b;
    bool fadeIn, fadeOut, eyeAtStart, eyeAtEnd;
    size_t expectedA, expectedB;
  };
  // Fades are ignored and the eye follows its end flag only.
  const Case cases[] = {{6, -1, 7, false, true, true, false, 5, 1},
                        {2, 0, 5, true, false, false, true, 0, 1},
                        {1, 3, -3, true, true, true, true, 0, 0}};
  const std::vector<Color> six{animator->red,  animator->orange, animator->yellow,
                               animator->qing, animator->blue,   animator->purple};
  for (const Case& c : cases) {
    const std::vector<Color> colors(six.begin(), six.begin() + static_cast<long>(c.listSize));
    const RoutineHandle run = animator->Play(List(colors), c.a, c.b, c.fadeIn, c.fadeOut, 1, 0,
                                             animator->gold, c.eyeAtStart, c.eyeAtEnd);
    EXPECT_FALSE(run.IsRunning());
    EXPECT_TRUE(Near(A(), colors[c.expectedA])) << c.a << " of " << c.listSize;
    EXPECT_TRUE(Near(B(), colors[c.expectedB])) << c.b << " of " << c.listSize;
    EXPECT_FLOAT_EQ(Glow(), animator->peakGlowIntensity);
    EXPECT_EQ(EyeShown(), c.eyeAtEnd);
    EXPECT_TRUE(Near(EyeTint(), animator->gold));
  }
}

TEST_F(Animator, TimedRunEasesEachLoopAndEndsOnTheColoursItMovedTo) {
  // Two colours, B = 5 acting as 1, three loops of 0.4 s: an odd count ends swapped.
  for (bool smooth : {true, false}) {
    animator->useSmoothStep = smooth;
    if (!scene->playing()) Create();
    const Color& red = animator->red;
    const Color& blue = animator->blue;
    const RoutineHandle run =
        animator->Play(List({red, blue}), 0, 5, false, false, 3, 0.4f, animator->gold, true, false);
    auto ease = [&](float t) { return smooth ? SmoothStep(t) : t; };
    EXPECT_TRUE(Near(A(), Mix(red, blue, ease(kFrame / 0.4f)), 1e-4f)) << "first frame at once";
    EXPECT_TRUE(Near(B(), Mix(blue, red, ease(kFrame / 0.4f)), 1e-4f));
    EXPECT_TRUE(EyeShown());
    EXPECT_TRUE(Near(EyeTint(), animator->gold));
    Frames(5);  // 0.1 s into the first loop
    EXPECT_TRUE(Near(A(), Mix(red, blue, ease(0.25f)), 1e-4f)) << "smoothstep " << smooth;
    EXPECT_FLOAT_EQ(Glow(), animator->peakGlowIntensity);
    Seconds(1.5);
    EXPECT_FALSE(run.IsRunning());
    EXPECT_TRUE(Near(A(), blue));
    EXPECT_TRUE(Near(B(), red));
    EXPECT_FLOAT_EQ(Glow(), animator->peakGlowIntensity);
    EXPECT_FALSE(EyeShown());
    EXPECT_TRUE(Near(EyeTint(), animator->gold)) << "the tint set at the start stays";
  }
}

TEST_F(Animator, AOneColourListHoldsThatColourAtPeakGlow) {
  Create();
  animator->Play(List({animator->gold}), 2, -4, false, false, 4, 0.25f, animator->yellow, true, true);
  for (int i = 0; i < 80; ++i) {
    ASSERT_TRUE(Near(A(), animator->gold));
    ASSERT_TRUE(Near(B(), animator->gold));
    ASSERT_FLOAT_EQ(Glow(), animator->peakGlowIntensity);
    Frames(1);
  }
}

TEST_F(Animator, ShortRunWithBothFadesNeverReachesThePeak) {
  Create();
  animator->glowFadeDuration = 0.5f;
  const RoutineHandle run = animator->Play(List({animator->red, animator->blue}), 0, 1, true, true, 1,
                                           0.5f, animator->yellow, false, false);
  float highest = Glow();
  while (run.IsRunning()) {
    Frames(1);
    highest = std::max(highest, Glow());
  }
  EXPECT_LE(highest, 0.5f * animator->peakGlowIntensity + 1e-3f);
  EXPECT_GT(highest, 0.4f * animator->peakGlowIntensity);
  EXPECT_FLOAT_EQ(Glow(), 0) << "a finished fade-out ends dark";
}

TEST_F(Animator, EndlessRunFadesInButNeverOut) {
  Create();
  animator->glowFadeDuration = 0.5f;
  const RoutineHandle run = animator->Play(List({animator->red, animator->blue}), 0, 1, true, true, 0,
                                           0.25f, animator->yellow, false, false);
  EXPECT_NEAR(Glow(), kFrame / 0.5f * animator->peakGlowIntensity, 1e-4f);
  Seconds(10);
  EXPECT_TRUE(run.IsRunning());
  EXPECT_FLOAT_EQ(Glow(), animator->peakGlowIntensity);
}

TEST_F(Animator, ATinyFadeDurationMakesTheFadeInstant) {
  Create();
  animator->glowFadeDuration = 0;
  animator->Play(List({animator->red}), 0, 0, true, false, 2, 0.25f, animator->yellow, false, false);
  EXPECT_FLOAT_EQ(Glow(), animator->peakGlowIntensity);
}

TEST_F(Animator, PlayReplacesTheRunningAnimationAndStopLeavesTheLook) {
  Create();
  const RoutineHandle first = animator->Play(List({animator->red, animator->blue}), 0, 1, false, false,
                                             0, 0.5f, animator->yellow, true, true);
  Frames(10);
  const RoutineHandle second = animator->Play(List({animator->green, animator->qing}), 0, 0, false,
                                              false, 0, 0.5f, animator->yellow, true, true);
  EXPECT_FALSE(first.IsRunning());
  EXPECT_TRUE(second.IsRunning());
  EXPECT_TRUE(Near(A(), Mix(animator->green, animator->qing, SmoothStep(kFrame / 0.5f)), 1e-4f));
  Frames(10);
  animator->StopAnimation();
  EXPECT_FALSE(second.IsRunning());
  const Color a = A(), b = B();
  Frames(30);
  EXPECT_EQ(A(), a);
  EXPECT_EQ(B(), b);
  EXPECT_TRUE(EyeShown()) << "stopping resets nothing";
}

TEST_F(Animator, TheFixedLooks) {
  Create();
  const LightEyeAnimator& L = *animator;
  struct Case {
    const char* name;
    void (*look)(LightEyeAnimator&);
    Color a, b;
    bool eyeShown;
    Color tint;
  };
  const Case cases[] = {
      {"SetNone", [](LightEyeAnimator& x) { x.SetNone(); }, L.none, L.none, false, L.yellow},
      {"BackToDefault", [](LightEyeAnimator& x) { x.BackToDefault(); }, L.red, L.blue, false, L.yellow},
      {"PlayNameLight", [](LightEyeAnimator& x) { x.PlayNameLight(CharColor::green, CharColor::qing); },
       L.green, L.green, true, L.qing},
  };
  for (const Case& c : cases) {
    c.look(*animator);
    EXPECT_TRUE(Near(A(), c.a)) << c.name;
    EXPECT_TRUE(Near(B(), c.b)) << c.name;
    EXPECT_FLOAT_EQ(Glow(), L.peakGlowIntensity) << c.name;
    EXPECT_EQ(EyeShown(), c.eyeShown) << c.name;
    EXPECT_TRUE(Near(EyeTint(), c.tint)) << c.name;
  }
  Seconds(4.5);
  EXPECT_TRUE(Near(A(), L.green)) << "the name light holds its colour to the end";
  EXPECT_FLOAT_EQ(Glow(), L.peakGlowIntensity);
  EXPECT_TRUE(EyeShown()) << "and leaves the eye shown";
}

TEST_F(Animator, OpenEyeSwapsRedAndBlueThenFadesOut) {
  Create();
  animator->OpenEye();
  EXPECT_FALSE(EyeShown());
  Seconds(1);
  EXPECT_FLOAT_EQ(Glow(), animator->peakGlowIntensity);
  Seconds(2);
  EXPECT_TRUE(Near(A(), animator->blue));
  EXPECT_TRUE(Near(B(), animator->red));
  EXPECT_FLOAT_EQ(Glow(), 0);
  EXPECT_FALSE(EyeShown());
}

TEST_F(Animator, TestPlayCyclesThePresetColoursUntilTestStop) {
  Create();
  // The scripted `call` reaches the context-menu operations by name.
  ASSERT_TRUE(CallOperation(*animator, "TestPlay", {}));
  const auto& p = animator->presetColors;
  EXPECT_TRUE(Near(A(), p[0], 0.01f));
  EXPECT_TRUE(Near(B(), p[3], 0.01f));
  EXPECT_NEAR(Glow(), kFrame / animator->glowFadeDuration * animator->peakGlowIntensity, 1e-4f);
  EXPECT_TRUE(EyeShown());
  EXPECT_TRUE(Near(EyeTint(), {1, 1, 1, 1}));
  Seconds(14);  // seven loops of 2 s: back where it began
  EXPECT_TRUE(Near(A(), p[0], 0.03f));
  ASSERT_TRUE(CallOperation(*animator, "TestStop", {}));
  const Color a = A();
  Frames(20);
  EXPECT_EQ(A(), a);
}

TEST_F(Animator, BadRunsWarnOnceAndLeaveTheLensAlone) {
  struct Case {
    const char* name;
    bool listAbsent, listEmpty, materialAbsent;
    const char* warning;
  };
  const char* empty = "[LightEyeAnimator] 颜色列表为空，动画取消。";
  const char* noMaterial = "[LightEyeAnimator] 未指定 Light 的 Renderer 或材质无效，动画取消。";
  // In this order the material is never fetched before the cases that take it away.
  const Case cases[] = {{"absent list", true, false, false, empty},
                        {"empty list", false, true, false, empty},
                        {"the list is tested first", false, true, true, empty},
                        {"no material", false, false, true, noMaterial}};
  Create();
  for (const Case& c : cases) {
    log.lines.clear();
    if (c.materialAbsent) light->SetSharedMaterials({});
    const ColorList list =
        c.listAbsent ? nullptr : List(c.listEmpty ? std::vector<Color>{} : std::vector<Color>{animator->red});
    animator->Play(list, 0, 0, false, false, 3, 0.5f, animator->gold, true, true);
    ASSERT_EQ(log.lines.size(), 1u) << c.name;
    EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
    EXPECT_EQ(log.lines[0].message, c.warning) << c.name;
    EXPECT_EQ(log.lines[0].context, lens);
    EXPECT_FALSE(EyeShown()) << c.name;
    EXPECT_TRUE(Near(EyeTint(), {1, 1, 1, 1})) << c.name;
    if (!c.materialAbsent) {
      EXPECT_TRUE(Near(A(), {})) << c.name;
    }
  }
  EXPECT_EQ(animator->LightMaterial(), nullptr);
}

TEST_F(Animator, WithoutAnEyeTheGradientStillRuns) {
  scene->Destroy(eyeObject);
  Create();
  ASSERT_FALSE(Alive(animator->eyeRenderer));
  const RoutineHandle run = animator->Play(List({animator->red, animator->blue}), 0, 1, false, false, 2,
                                           0.25f, animator->yellow, true, true);
  Seconds(1);
  EXPECT_FALSE(run.IsRunning());
  EXPECT_TRUE(Near(A(), animator->red));
  EXPECT_TRUE(log.lines.empty());
}
