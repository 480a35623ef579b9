// The surround arranger: rows, sides, slots growing outwards, the depth terms, the surplus
// beyond the rows, and the warning without a target or container.
#include <gtest/gtest.h>

#include <cmath>

#include "Assets/Scripts/Wall/SurroundArranger.h"
#include "tests/Support/SceneFixture.h"

namespace {
using eng::Vec3;

class Arranger : public eng::test::SceneFixture {
 protected:
  Arranger() {
    eng::GameObject* root = Object("Root");
    root->transform().SetLocalPosition({10, 0, 0});
    target = Object("Target");
    target->transform().SetLocalPosition({12, 3, 4});
    container = Object("Container", root);
    container->transform().SetLocalPosition({1, 1, 0});
    arranger = Add<SurroundArranger>(container);
    arranger->target = &target->transform();
    arranger->container = &container->transform();
  }
  void AddChildren(int n) {
    for (int i = 0; i < n; ++i) Object("Piece" + std::to_string(i), container);
  }
  // Offset of child i from the target, in the container's local space.
  Vec3 Offset(int i) const {
    const Vec3 p = container->Child(i)->transform().localPosition();
    return {p.x - kTargetLocal.x, p.y - kTargetLocal.y, p.z - kTargetLocal.z};
  }
  static constexpr Vec3 kTargetLocal{1, 2, 4};  // (12, 3, 4) seen from the container at (11, 1, 0)

  eng::GameObject* target = nullptr;
  eng::GameObject* container = nullptr;
  SurroundArranger* arranger = nullptr;
};

void ExpectOffset(const Vec3& got, const Vec3& want, int child) {
  EXPECT_NEAR(got.x, want.x, 1e-5) << "child " << child;
  EXPECT_NEAR(got.y, want.y, 1e-5) << "child " << child;
  EXPECT_NEAR(got.z, want.z, 1e-5) << "child " << child;
}
}  // namespace

TEST_F(Arranger, TheWorkedOffsetsOfTheInitialValues) {
  AddChildren(19);
  arranger->Arrange(true);
  struct Row {
    int child;
    Vec3 offset;
  };
  const Row rows[] = {
      {0, {-0.5f, 0, -0.02f}},       {1, {0.5f, 0, -0.02f}},
      {2, {-1, 0, -0.01f}},          {3, {1, 0, -0.01f}},
      {4, {-0.5f, -0.5f, -0.52f}},   {5, {0.5f, -0.5f, -0.52f}},
      {8, {-0.5f, -1, -1.02f}},      {11, {1, -1, -1.01f}},
      {12, {-1.5f, 0, -0.01f / 1.5f}}, {13, {1.5f, 0, -0.01f / 1.5f}},
      {14, {-1.5f, -0.5f, -0.5f - 0.01f / 1.5f}}, {15, {1.5f, -0.5f, -0.5f - 0.01f / 1.5f}},
      {16, {-1.5f, -1, -1 - 0.01f / 1.5f}},       {17, {1.5f, -1, -1 - 0.01f / 1.5f}},
      {18, {-2, 0, -0.005f}},
  };
  for (const Row& r : rows) ExpectOffset(Offset(r.child), r.offset, r.child);
}

TEST_F(Arranger, SideOfTheFirstPieceAndOddRows) {
  AddChildren(1);
  arranger->Arrange(false);
  EXPECT_NEAR(Offset(0).x, 0.5f, 1e-6) << "one piece, not from the left: right of the target";
  arranger->Arrange(true);
  EXPECT_NEAR(Offset(0).x, -0.5f, 1e-6);

  AddChildren(5);
  arranger->itemsPerRow = 3;
  arranger->Arrange();  // defaultStartWithLeft: true
  const float xs[] = {-0.5f, 0.5f, -1, -0.5f, 0.5f, -1};
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(Offset(i).x, xs[i], 1e-6) << "child " << i;
  EXPECT_NEAR(Offset(3).y, -0.5f, 1e-6) << "each new row starts again on the left";
}

TEST_F(Arranger, DegenerateSettings) {
  AddChildren(3);
  arranger->spacing = 0;
  arranger->Arrange(true);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(Offset(i).x, 0, 1e-6);
    EXPECT_NEAR(Offset(i).z, -0.5f * static_cast<float>(i / 4) - 1, 1e-5) << "factor / 0.01";
  }

  arranger->spacing = 0.5f;
  for (int bad : {0, -3}) {
    arranger->itemsPerRow = bad;
    arranger->maxRows = bad;
    arranger->Arrange(true);
    // One piece a row and one row: the surplus goes two at a time to row 0.
    ExpectOffset(Offset(0), {-0.5f, 0, -0.02f}, 0);
    ExpectOffset(Offset(1), {-1, 0, -0.01f}, 1);
    ExpectOffset(Offset(2), {0.5f, 0, -0.02f}, 2);
  }
}

TEST_F(Arranger, ArrangingAgainGivesTheSamePlaces) {
  AddChildren(7);
  arranger->Arrange(true);
  std::vector<Vec3> first;
  for (int i = 0; i < 7; ++i) first.push_back(Offset(i));
  arranger->Arrange(true);
  for (int i = 0; i < 7; ++i) ExpectOffset(Offset(i), first[static_cast<size_t>(i)], i);
}

TEST_F(Arranger, WithoutTargetOrContainerNothingMoves) {
  AddChildren(1);
  container->Child(0)->transform().SetLocalPosition({7, 7, 7});
  for (int missing = 0; missing < 2; ++missing) {
    log.lines.clear();
    arranger->target = missing == 0 ? nullptr : &target->transform();
    arranger->container = missing == 1 ? nullptr : &container->transform();
    arranger->Arrange(true);
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message, "[SurroundArranger] 请先指定 target 和 container。");
    EXPECT_EQ(log.lines[0].level, eng::LogLevel::Warning);
    EXPECT_EQ(log.lines[0].context, container) << "the arranger is the context";
    EXPECT_EQ(container->Child(0)->transform().localPosition().x, 7);
  }
}

TEST_F(Arranger, AnEmptyContainerIsLeftAlone) {
  arranger->Arrange(true);
  EXPECT_TRUE(log.lines.empty());
}
