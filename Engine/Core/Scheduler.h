#pragma once
// Runs the scene's routines and delayed calls. Waiting costs nothing: a routine waiting on
// time sits in a heap ordered by wake time and is touched again only when it is due.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Ref.h"
#include "Engine/Core/Routine.h"
#include "Engine/Core/WakeQueue.h"

namespace eng {

class Behaviour;
class Clock;

class Scheduler {
 public:
  explicit Scheduler(const Clock& clock);
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // Runs the routine's first step at once, on `runner`.
  RoutineHandle Start(Behaviour& runner, Routine routine);
  void Stop(const RoutineHandle& handle);
  void StopAll(Behaviour& runner);
  int RunningCount() const;

  // Delayed call of a named operation of `target`, never in the frame that scheduled it.
  void Invoke(Behaviour& target, std::string operation, double seconds);
  void CancelInvoke(const Behaviour& target, const std::string& operation);
  void CancelAllInvokes(const Behaviour& target);
  bool IsInvoking(const Behaviour& target, const std::string& operation) const;

  // Frame steps.
  void RunDueInvokes();
  void RunDueRoutines();

  // Called by the awaiters.
  void Suspend(RoutineState* state, RoutineState::WaitKind kind, double seconds,
               const WaitCondition* condition);
  static Scheduler* Current();

 private:
  struct DelayedCall {
    Ref<Behaviour> target;
    std::string operation;
    double dueAt;
    int64_t registeredFrame;
    bool cancelled = false;
  };

  void Resume(const std::shared_ptr<RoutineState>& state);
  void Finish(RoutineState& state);
  void AdmitFresh(int64_t frame);

  const Clock& clock_;
  uint64_t nextOrder_ = 1;
  WakeQueue timed_;
  std::vector<std::shared_ptr<RoutineState>> frameWaiters_;
  std::vector<std::shared_ptr<RoutineState>> conditionWaiters_;
  std::vector<std::shared_ptr<RoutineState>> fresh_;  // registered this frame: not due yet
  // Due this frame, with their start order at hand: sorting them reads no routine's state.
  std::vector<WakeQueue::Due> due_;
  std::vector<DelayedCall> delayed_;
  std::vector<DelayedCall> delayedDue_;
};

}  // namespace eng
