// The opacity pulse, the z spin and the sorting layer applier.
#include <climits>

#include "Assets/Scripts/Lights/AlphaPingPong.h"
#include "Assets/Scripts/Lights/Layer3DRenderer.h"
#include "Assets/Scripts/Lights/RotateZ.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Transform.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

TEST(AlphaPingPongWave, IsATriangleBetweenZeroAndOne) {
  struct Case {
    float speed;
    double time, alpha;
  };
  const Case cases[] = {{1, 0, 0},   {1, 0.5, 0.5}, {1, 1, 1},   {1, 1.5, 0.5},  {1, 2, 0},
                        {1, 3.25, 0.75}, {2, 0.5, 1}, {0.5, 1, 0.5}, {0, 7.3, 0}, {1, -0.5, 0.5}};
  for (const Case& c : cases)
    EXPECT_NEAR(AlphaPingPong::AlphaAt(c.speed, c.time), c.alpha, 1e-6) << c.speed << " at " << c.time;
}

class Pulse : public test::SceneFixture {
 protected:
  void SetUp() override {
    object = Object("Glow");
    sprite = Add<SpriteRenderer>(object);
    sprite->SetColor({0.2f, 0.4f, 0.6f, 1});
    image = Add<Image>(object);
    image->color = {0.9f, 0.8f, 0.7f, 1};
    pulse = Add<AlphaPingPong>(object);
  }
  GameObject* object = nullptr;
  SpriteRenderer* sprite = nullptr;
  Image* image = nullptr;
  AlphaPingPong* pulse = nullptr;
};

TEST_F(Pulse, SpriteAndImageShareTheOpacityAndKeepTheirColour) {
  Frames(30);  // 0.5 s
  EXPECT_NEAR(sprite->color().a, 0.5f, 1e-4);
  EXPECT_NEAR(image->color.a, 0.5f, 1e-4);
  EXPECT_EQ(sprite->color().r, 0.2f);
  EXPECT_EQ(sprite->color().b, 0.6f);
  EXPECT_EQ(image->color.g, 0.8f);
}

TEST_F(Pulse, RealTimeKeepsPulsingWhenGameTimeStands) {
  for (bool unscaled : {true, false}) {
    pulse->useUnscaledTime = unscaled;
    Frames(1);
    scene->clock().SetTimeScale(0);
    const float before = sprite->color().a;
    Frames(12);
    EXPECT_EQ(sprite->color().a != before, unscaled) << "unscaled " << unscaled;
    scene->clock().SetTimeScale(1);
  }
}

TEST_F(Pulse, DisablingLeavesTheOpacityWhereItWas) {
  Frames(15);
  const float alpha = sprite->color().a;
  pulse->SetEnabled(false);
  Frames(15);
  EXPECT_EQ(sprite->color().a, alpha);
}

TEST_F(Pulse, AnObjectWithNothingToFadeIsLeftAlone) {
  Add<AlphaPingPong>(Object("Empty"));
  Frames(10);
  EXPECT_TRUE(log.lines.empty());
}

class Spin : public test::SceneFixture {};

TEST_F(Spin, TurnsAboutItsOwnZByGameTime) {
  GameObject* object = Object("Star");
  object->transform().SetLocalEulerAngles({30, 0, 0});
  Add<RotateZ>(object);
  Frames(60);
  EXPECT_NEAR(object->transform().localEulerAngles().z, 90, 1e-3);
  EXPECT_EQ(object->transform().localEulerAngles().x, 30) << "the tilt stays";
  // Turning about the own z axis is turning the local frame: the local x axis follows z.
  const Vec3 xAxis = object->transform().localRotation().Rotate({1, 0, 0});
  const Vec3 expected = (Quat::FromEuler({30, 0, 0}) * Quat::FromEuler({0, 0, 90})).Rotate({1, 0, 0});
  EXPECT_NEAR((xAxis - expected).Length(), 0, 1e-4);
  scene->clock().SetTimeScale(0.5);
  Frames(60);
  EXPECT_NEAR(object->transform().localEulerAngles().z, 135, 1e-3);
}

class Layers : public test::SceneFixture {
 protected:
  Layers() { scene->SetSortingLayers({"Background", "Default", "Effect"}); }

  MeshRenderer* RendererOn(GameObject* o, int queue) {
    auto* r = Add<MeshRenderer>(o);
    auto m = std::make_shared<Material>("M");
    m->SetRenderQueue(queue);
    r->SetSharedMaterials({m});
    return r;
  }
  static int QueueOf(Renderer* r) { return r->sharedMaterials().front()->renderQueue(); }
};

TEST_F(Layers, TheQueueIsBasePlusOrderWithinTheTransparentRange) {
  struct Case {
    int base, order, queue;
  };
  const Case cases[] = {{3000, 10, 3010}, {0, 0, 2501},        {4990, 20, 5000},
                        {2500, 0, 2501},  {2501, 0, 2501},     {3000, -600, 2501},
                        {INT_MAX, 1, 5000}, {INT_MIN, -1, 2501}};
  for (const Case& c : cases)
    EXPECT_EQ(Layer3DRenderer::QueueFor(c.base, c.order), c.queue) << c.base << " + " << c.order;
}

TEST_F(Layers, AppliesToTheObjectAndItsDescendantsAsAsked) {
  struct Case {
    bool includeChildren, includeInactive;
    bool childChanges, hiddenChildChanges;
  };
  const Case cases[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, false}};
  for (const Case& c : cases) {
    GameObject* root = Object("Root", nullptr, false);
    auto* own = RendererOn(root, 2000);
    auto* child = RendererOn(Object("Child", root), 2000);
    auto* hidden = RendererOn(Object("Hidden", Object("Folder", root), false), 2000);
    auto* applier = Add<Layer3DRenderer>(root);
    applier->sortingLayerName = "Effect";
    applier->sortingOrder = 7;
    applier->includeChildren = c.includeChildren;
    applier->includeInactive = c.includeInactive;
    Frames(1);
    root->SetActive(true);
    EXPECT_EQ(own->sortingLayerName(), "Effect");
    EXPECT_EQ(own->sortingOrder(), 7);
    EXPECT_EQ(QueueOf(own), 3007);
    for (auto [r, changes] : {std::pair{child, c.childChanges}, std::pair{hidden, c.hiddenChildChanges}}) {
      EXPECT_EQ(r->sortingLayerName() == "Effect", changes) << c.includeChildren << c.includeInactive;
      EXPECT_EQ(r->sortingOrder() == 7, changes);
      EXPECT_EQ(QueueOf(r) == 3007, changes);
    }
    scene->Destroy(root);
  }
}

TEST_F(Layers, OnlyARendererWhoseQueueMustChangeGetsItsOwnMaterials) {
  GameObject* root = Object("Root");
  auto* ready = RendererOn(root, 3000);
  auto* other = RendererOn(Object("Other", root), 2000);
  const MaterialPtr otherAsset = other->sharedMaterials().front();
  Add<Layer3DRenderer>(root);
  Frames(1);  // applied at creation and on enabling
  EXPECT_EQ(ready->materialCopiesMade(), 0);
  EXPECT_EQ(other->materialCopiesMade(), 1);
  EXPECT_EQ(QueueOf(other), 3000);
  EXPECT_EQ(otherAsset->renderQueue(), 2000) << "the shared asset keeps its queue";
}

TEST_F(Layers, WithoutQueueOverrideTheMaterialsAreUntouched) {
  GameObject* root = Object("Root");
  auto* r = RendererOn(root, 2000);
  Add<Layer3DRenderer>(root)->overrideRenderQueue = false;
  Frames(1);
  EXPECT_EQ(QueueOf(r), 2000);
  EXPECT_EQ(r->materialCopiesMade(), 0);
}

TEST_F(Layers, AnUndefinedLayerFallsBackToDefault) {
  for (bool logWarning : {true, false}) {
    log.lines.clear();
    GameObject* root = Object("Root", nullptr, false);
    auto* r = RendererOn(root, 2000);
    r->SetSortingLayerName("Background");
    auto* applier = Add<Layer3DRenderer>(root);
    applier->sortingLayerName = "effect";  // the names are case-sensitive
    applier->logWarning = logWarning;
    Frames(1);
    root->SetActive(true);
    EXPECT_EQ(r->sortingLayerName(), "Default");
    if (!logWarning) {
      EXPECT_TRUE(log.lines.empty());
      continue;
    }
    ASSERT_EQ(log.lines.size(), 2u) << "applied at creation and on enabling";
    EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
    EXPECT_EQ(log.lines[0].context, root);
    EXPECT_EQ(log.lines[0].message,
              "[Layer3DRenderer] 找不到排序图层 \"effect\"，已回退到 \"Default\"。\n"
              "请检查 Project Settings > Tags and Layers > Sorting Layers。");
    scene->Destroy(root);
  }
}

TEST_F(Layers, ApplyIsReachableByName) {
  GameObject* root = Object("Root");
  auto* r = RendererOn(root, 2000);
  auto* applier = Add<Layer3DRenderer>(root);
  Frames(1);
  applier->sortingOrder = 3;
  // The context-menu entry that re-applies the settings.
  ASSERT_TRUE(CallOperation(*applier, "Apply", {}));
  EXPECT_EQ(r->sortingOrder(), 3);
  EXPECT_EQ(QueueOf(r), 3003);
}
