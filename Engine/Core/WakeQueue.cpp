/*
 * Keeps waiting routines in a heap of small keys, each naming the slot that holds the routine's
 * entry. Push fills a slot, reusing a freed one first, and sifts its key up; PopDue takes keys off
 * the front while they are due and moves their entries out. Sifting moves keys only, so a slot
 * number holds until its entry is popped.
 */
#include "Engine/Core/WakeQueue.h"

#include <utility>

#include "Engine/Core/Routine.h"

namespace eng {

namespace {
constexpr size_t kWays = 4;
}

void WakeQueue::Push(double wakeAt, uint64_t order, std::shared_ptr<RoutineState> state) {
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
    slots_[slot] = {order, std::move(state)};
  } else {
    slot = static_cast<uint32_t>(slots_.size());
    slots_.push_back({order, std::move(state)});
  }
  keys_.push_back({wakeAt, slot});
  SiftUp(keys_.size() - 1);
}

void WakeQueue::PopDue(double time, std::vector<Due>& out) {
  while (!keys_.empty() && keys_.front().wakeAt <= time) {
    const uint32_t slot = keys_.front().slot;
    keys_.front() = keys_.back();
    keys_.pop_back();
    // The last key now stands at the root and may be later than its children; if it was the only
    // key, nothing is left to sift.
    if (!keys_.empty()) SiftDown(0);
    out.push_back(std::move(slots_[slot]));
    freeSlots_.push_back(slot);
  }
}

void WakeQueue::SiftUp(size_t i) {
  const Key key = keys_[i];
  while (i > 0) {
    // Children of i are 4i + 1 to 4i + 4, so keys 5 to 8 share parent 1.
    const size_t parent = (i - 1) / kWays;
    if (keys_[parent].wakeAt <= key.wakeAt) break;
    keys_[i] = keys_[parent];
    i = parent;
  }
  keys_[i] = key;
}

// Which child is least cannot be predicted: it is chosen without a branch, as a conditional
// move.
void WakeQueue::SiftDown(size_t i) {
  const Key key = keys_[i];
  const size_t n = keys_.size();
  for (;;) {
    const size_t first = i * kWays + 1;
    if (first >= n) break;
    size_t least = first;
    double leastAt = keys_[first].wakeAt;
    if (first + kWays <= n) {
      for (size_t c = first + 1; c < first + kWays; ++c) {
        const double at = keys_[c].wakeAt;
        const bool less = at < leastAt;
        least = less ? c : least;
        leastAt = less ? at : leastAt;
      }
    } else {
      for (size_t c = first + 1; c < n; ++c)
        if (keys_[c].wakeAt < leastAt) least = c, leastAt = keys_[c].wakeAt;
    }
    if (key.wakeAt <= leastAt) break;
    keys_[i] = keys_[least];
    i = least;
  }
  keys_[i] = key;
}

}  // namespace eng
