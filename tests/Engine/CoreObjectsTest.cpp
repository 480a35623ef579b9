// Objects, templates, clones and weak references.
#include <gtest/gtest.h>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/TypeRegistry.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
class Holder : public BehaviourOf<Holder> {
 public:
  Ref<GameObject> inside;
  Ref<SpriteRenderer> insideSprite;
  Ref<GameObject> outside;
  int awakes = 0;
  void Awake() override { ++awakes; }
};
}  // namespace

RISEEYE_REGISTER(Holder) {
  type.Field("inside", &Holder::inside)
      .Field("insideSprite", &Holder::insideSprite)
      .Field("outside", &Holder::outside);
}

class CoreObjects : public test::SceneFixture {};

TEST_F(CoreObjects, CloneRemapsInnerReferencesKeepsOuterOnesAndPlacement) {
  GameObject* outside = Object("Outside");
  auto tmpl = std::make_unique<GameObject>("Figure");
  tmpl->transform().SetLocalPosition({1, 2, 3});
  auto* holder = tmpl->AddComponent<Holder>();
  GameObject* child = tmpl->AdoptChild(std::make_unique<GameObject>("Cape"));
  auto* sprite = child->AddComponent<SpriteRenderer>();
  holder->inside = Ref<GameObject>(child);
  holder->insideSprite = Ref<SpriteRenderer>(sprite);
  holder->outside = Ref<GameObject>(outside);
  GameObject* figure = scene->AddTemplate(std::move(tmpl));
  GameObject* anchor = Object("Anchor");
  anchor->transform().SetLocalPosition({10, 0, 0});
  Play();

  GameObject* clone = scene->Instantiate(*figure, anchor);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->name(), "Figure(Clone)");
  EXPECT_EQ(clone->parent(), anchor);
  EXPECT_EQ(clone->transform().localPosition(), (Vec3{1, 2, 3}));
  EXPECT_EQ(clone->transform().position(), (Vec3{11, 2, 3}));
  auto* cloned = clone->GetComponent<Holder>();
  ASSERT_NE(cloned, nullptr);
  EXPECT_EQ(cloned->inside.get(), clone->Find("Cape"));
  EXPECT_EQ(cloned->insideSprite.get(), clone->Find("Cape")->GetComponent<SpriteRenderer>());
  EXPECT_EQ(cloned->outside.get(), outside);
  EXPECT_EQ(cloned->awakes, 1);
  EXPECT_EQ(holder->awakes, 0) << "a template's behaviours never run";
  ASSERT_EQ(trace->Count("spawn"), 1);
  EXPECT_EQ(trace->Of("spawn")[0]["object"], "/Anchor/Figure(Clone)");
  EXPECT_EQ(trace->Of("spawn")[0]["template"], "prefab:Figure");
}

TEST_F(CoreObjects, DestroyMakesReferencesAbsentAtOnceAndRemovesAtFrameEnd) {
  GameObject* parent = Object("Parent");
  GameObject* child = Object("Child", parent);
  auto* sprite = child->AddComponent<SpriteRenderer>();
  Ref<GameObject> parentRef(parent), childRef(child);
  Ref<SpriteRenderer> spriteRef(sprite);
  Frames(1);

  scene->Destroy(parent);
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(spriteRef);
  EXPECT_EQ(scene->FindPath("/Parent"), nullptr);
  EXPECT_EQ(trace->Count("destroy"), 1);
  EXPECT_EQ(scene->roots().size(), 1u) << "still there until the frame ends";
  Frames(1);
  EXPECT_TRUE(scene->roots().empty());
  EXPECT_FALSE(parentRef);
}

TEST_F(CoreObjects, FindByNamePrefersShownObjectsAndPathsWork) {
  GameObject* hidden = Object("Box", nullptr, false);
  GameObject* root = Object("Root");
  GameObject* shown = Object("Box", root);
  EXPECT_EQ(scene->FindByName("Box"), shown);
  EXPECT_EQ(scene->FindPath("/Root/Box"), shown);
  shown->SetActive(false);
  EXPECT_EQ(scene->FindByName("Box"), hidden) << "first in scene order among the hidden";
}

TEST_F(CoreObjects, ShownInSceneFollowsAncestors) {
  GameObject* a = Object("A");
  GameObject* b = Object("B", a);
  EXPECT_TRUE(b->activeInHierarchy());
  a->SetActive(false);
  EXPECT_TRUE(b->activeSelf());
  EXPECT_FALSE(b->activeInHierarchy());
  ASSERT_EQ(trace->Count("active"), 1);
  EXPECT_EQ(trace->Of("active")[0]["object"], "/A");
  EXPECT_EQ(trace->Of("active")[0]["value"], false);
}

TEST(Transform, EulerAnglesApplyZThenXThenYAndRoundTrip) {
  // z 90 then x 90: the local x axis ends up pointing along world y.
  const Quat q = Quat::FromEuler({90, 0, 90});
  const Vec3 x = q.Rotate({1, 0, 0});
  EXPECT_NEAR(x.x, 0, 1e-5);
  EXPECT_NEAR(x.y, 0, 1e-5);
  EXPECT_NEAR(x.z, 1, 1e-5);
  for (Vec3 e : {Vec3{10, 20, 30}, Vec3{0, 350, 0}, Vec3{300, 45, 200}}) {
    const Vec3 back = Quat::FromEuler(e).ToEuler();
    const Vec3 again = Quat::FromEuler(back).Rotate({0.3f, 0.5f, 0.7f});
    const Vec3 want = Quat::FromEuler(e).Rotate({0.3f, 0.5f, 0.7f});
    EXPECT_NEAR(again.x, want.x, 1e-4);
    EXPECT_NEAR(again.y, want.y, 1e-4);
    EXPECT_NEAR(again.z, want.z, 1e-4);
    EXPECT_GE(back.x, 0);
    EXPECT_LT(back.y, 360);
  }
}
