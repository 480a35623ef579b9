#pragma once
// The routines waiting on time, by the time they wake. Only which are due matters (the
// scheduler resumes the due ones in start order), so the queue keeps no order among equal
// times. A four-way heap of 16-byte keys: each level of a pop reads one cache line, and the
// routine's own entry is touched only when it is due.
#include <cstdint>
#include <memory>
#include <vector>

namespace eng {

struct RoutineState;

class WakeQueue {
 public:
  struct Due {
    uint64_t order;  // the routine's start order
    std::shared_ptr<RoutineState> state;
  };

  void Push(double wakeAt, uint64_t order, std::shared_ptr<RoutineState> state);
  // Moves every entry waking at or before `time` to `out`, in no particular order.
  void PopDue(double time, std::vector<Due>& out);
  size_t size() const { return keys_.size(); }

 private:
  struct Key {
    double wakeAt;
    uint32_t slot;
  };
  void SiftUp(size_t i);
  void SiftDown(size_t i);

  std::vector<Key> keys_;  // min-heap on wakeAt, four children a node
  std::vector<Due> slots_;
  std::vector<uint32_t> freeSlots_;
};

}  // namespace eng
