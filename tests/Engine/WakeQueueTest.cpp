// The routines waiting on time: whatever the order of pushes and pops, a pop hands out
// exactly the entries due by then, each once, against a plain sorted reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <vector>

#include "Engine/Core/Routine.h"
#include "Engine/Core/WakeQueue.h"

namespace eng {
namespace {

TEST(WakeQueue, PopsExactlyTheEntriesDueByThenWhateverTheOrderOfPushes) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> wait(0, 2);
  WakeQueue queue;
  std::multimap<double, uint64_t> reference;  // wake time -> start order
  uint64_t next = 0;
  double now = 0;
  std::vector<WakeQueue::Due> due;
  for (int frame = 0; frame < 400; ++frame) {
    // A burst, then a frame with nothing new: the queue grows, shrinks and reuses its slots.
    const int pushes = frame % 3 == 0 ? 40 : frame % 3 == 1 ? 5 : 0;
    for (int i = 0; i < pushes; ++i) {
      // Some wake times repeat exactly, as routines waiting the same time from one frame do.
      const double at = i % 4 == 0 ? now + 0.5 : now + wait(random);
      queue.Push(at, next, std::make_shared<RoutineState>());
      reference.emplace(at, next++);
    }
    now += 1.0 / 60;
    due.clear();
    queue.PopDue(now, due);
    std::vector<uint64_t> got, want;
    for (const WakeQueue::Due& d : due) {
      ASSERT_TRUE(d.state) << "frame " << frame;
      got.push_back(d.order);
    }
    for (auto it = reference.begin(); it != reference.end() && it->first <= now;)
      want.push_back(it->second), it = reference.erase(it);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    ASSERT_EQ(got, want) << "frame " << frame;
    ASSERT_EQ(queue.size(), reference.size());
  }
  EXPECT_GT(next, 4000u);
}

TEST(WakeQueue, AnEntryDueExactlyNowIsDueAndOneJustAfterWaits) {
  WakeQueue queue;
  queue.Push(1.0, 0, std::make_shared<RoutineState>());
  queue.Push(std::nextafter(1.0, 2.0), 1, std::make_shared<RoutineState>());
  std::vector<WakeQueue::Due> due;
  queue.PopDue(1.0, due);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].order, 0u);
  EXPECT_EQ(queue.size(), 1u);
}

}  // namespace
}  // namespace eng
