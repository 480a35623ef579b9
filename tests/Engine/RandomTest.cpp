#include <gtest/gtest.h>

#include "Engine/Core/Random.h"

using eng::Random;

TEST(Random, SameSeedSameSequenceAndValuesStayInRange) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const int x = a.Range(0, 2);
    EXPECT_EQ(x, b.Range(0, 2));
    differs |= x != c.Range(0, 2);
    ASSERT_TRUE(x == 0 || x == 1);
    const float f = a.Range(-1.f, 1.f);
    b.Range(-1.f, 1.f);
    ASSERT_GE(f, -1.f);
    ASSERT_LE(f, 1.f);
    const eng::Vec3 p = a.InsideUnitSphere();
    b.InsideUnitSphere();
    ASSERT_LE(p.x * p.x + p.y * p.y + p.z * p.z, 1.0f);
  }
  EXPECT_TRUE(differs);
  EXPECT_EQ(a.Range(5, 5), 5) << "an empty range gives its minimum";
}

TEST(Random, BothValuesOfACoinAppearAboutEvenly) {
  Random r(7);
  int ones = 0;
  for (int i = 0; i < 10000; ++i) ones += r.Range(0, 2);
  EXPECT_GT(ones, 4700);
  EXPECT_LT(ones, 5300);
}
