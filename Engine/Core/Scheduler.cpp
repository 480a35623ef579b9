/*
 * A started routine lives in a RoutineState, and its coroutine is entered in Resume and destroyed
 * in Finish. When it waits, Suspend puts the state in fresh_; in a later frame AdmitFresh moves it
 * to the queue for its kind of wait, and RunDueRoutines gathers what is due, sorts it by start
 * order and resumes it. Delayed calls take a similar path, from delayed_ through delayedDue_ to
 * CallOperation. Both paths compare frame numbers, so nothing becomes due until the clock has
 * advanced.
 */
#include "Engine/Core/Scheduler.h"

#include <algorithm>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Time.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

bool RoutineHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->finished && !s->stopped;
}

namespace detail {
void Suspend(RoutineState* state, RoutineState::WaitKind kind, double seconds,
             const WaitCondition* condition) {
  if (Scheduler* scheduler = Scheduler::Current())
    scheduler->Suspend(state, kind, seconds, condition);
}
}  // namespace detail

Scheduler::Scheduler(const Clock& clock) : clock_(clock) {}
Scheduler::~Scheduler() = default;

Scheduler* Scheduler::Current() {
  Scene* scene = Scene::Current();
  return scene ? &scene->scheduler() : nullptr;
}

RoutineHandle Scheduler::Start(Behaviour& runner, Routine routine) {
  auto handle = routine.Release();
  if (!handle) return {};
  if (!runner.gameObject() || !runner.gameObject()->activeInHierarchy()) {
    // The coroutine has already been released from `routine`, so its frame has to be destroyed
    // here.
    handle.destroy();
    Log::Warning("Routine not started: the object " +
                     (runner.gameObject() ? runner.gameObject()->Path() : std::string("?")) +
                     " is not shown in the scene.",
                 runner.gameObject());
    return {};
  }
  // Forget routines of this runner that have ended, so its list stays short.
  auto& list = runner.routines_;
  list.erase(std::remove_if(list.begin(), list.end(), [](const auto& s) { return s->finished; }),
             list.end());

  auto state = std::make_shared<RoutineState>();
  state->handle = handle;
  state->runner = &runner;
  // The start order decides who runs first within a frame: of routines 3 and 5, both due, 3 runs
  // first whatever each was waiting for.
  state->order = nextOrder_++;
  handle.promise().state = state.get();
  // Listed before the first step runs, so that a StopAll made from within that step finds this
  // routine.
  list.push_back(state);
  RoutineHandle result(state);
  Resume(state);
  return result;
}

void Scheduler::Resume(const std::shared_ptr<RoutineState>& state) {
  // A routine resumed earlier in the same pass may have stopped this one after it was gathered.
  if (state->finished || state->stopped) return;
  state->wait = RoutineState::WaitKind::None;
  // While this is set the coroutine is on the call stack, and destroying one that is not suspended
  // is undefined behaviour. Stop and StopAll therefore only mark it, and the check after resume()
  // finishes it.
  state->running = true;
  state->handle.resume();
  state->running = false;
  if (state->handle.done() || state->stopped) Finish(*state);
}

// The flags are set and the handle taken out before destroy(), because destructors of the
// coroutine's locals may call Stop or StopAll and reach this state again; they then find it
// finished.
void Scheduler::Finish(RoutineState& state) {
  if (state.finished) return;
  state.finished = true;
  state.stopped = true;
  auto handle = std::exchange(state.handle, {});
  if (handle) handle.destroy();
}

// An expired or finished handle is ignored. A suspended routine is destroyed within this call,
// while its queue entry stays behind and is dropped or passed over later.
void Scheduler::Stop(const RoutineHandle& handle) {
  auto state = handle.state().lock();
  if (!state || state->finished) return;
  state->stopped = true;
  // A routine that stops itself is finished by whoever resumed it, once it suspends.
  if (!state->running) Finish(*state);
}

void Scheduler::StopAll(Behaviour& runner) {
  // Copy: finishing a routine runs its destructors, which may start or stop others.
  auto list = std::move(runner.routines_);
  runner.routines_.clear();
  for (auto& state : list) {
    // The destructors of a routine earlier in the list may have finished this one already.
    if (state->finished) continue;
    state->stopped = true;
    if (!state->running) Finish(*state);
    else runner.routines_.push_back(state);  // still unwinding; finished by its resumer
  }
}

// Counts queue entries: a routine in the middle of its step is not included, and one stopped while
// waiting still counts until its entry leaves the queue.
int Scheduler::RunningCount() const {
  return static_cast<int>(timed_.size() + frameWaiters_.size() + conditionWaiters_.size() +
                          fresh_.size());
}

void Scheduler::Suspend(RoutineState* raw, RoutineState::WaitKind kind, double seconds,
                        const WaitCondition* condition) {
  // A routine that has stopped itself must not be queued again, as Resume finishes it as soon as
  // it suspends.
  if (!raw || raw->stopped) return;
  raw->wait = kind;
  raw->wakeAt = clock_.time() + seconds;
  raw->registeredFrame = clock_.frame();
  raw->condition = condition;
  fresh_.push_back(raw->shared_from_this());
}

void Scheduler::AdmitFresh(int64_t frame) {
  size_t keep = 0;
  for (size_t i = 0; i < fresh_.size(); ++i) {
    auto& s = fresh_[i];
    if (s->finished) continue;
    // A wait registered in frame 10 is kept back in frame 10 and admitted in frame 11, so even a
    // wait of zero seconds lasts until the next frame.
    if (s->registeredFrame >= frame) {
      if (keep != i) fresh_[keep] = std::move(s);
      ++keep;
      continue;
    }
    switch (s->wait) {
      case RoutineState::WaitKind::Seconds: {
        // Read before the move: arguments are made in no set order.
        const double wakeAt = s->wakeAt;
        const uint64_t order = s->order;
        timed_.Push(wakeAt, order, std::move(s));
        break;
      }
      case RoutineState::WaitKind::Frame: frameWaiters_.push_back(std::move(s)); break;
      case RoutineState::WaitKind::Condition: conditionWaiters_.push_back(std::move(s)); break;
      case RoutineState::WaitKind::None: break;
    }
  }
  fresh_.resize(keep);
}

void Scheduler::RunDueRoutines() {
  const int64_t frame = clock_.frame();
  const double now = clock_.time();
  // Admitting first lets a frame wait registered last frame run now. Routines resumed below
  // register in fresh_, so they cannot run twice in one pass.
  AdmitFresh(frame);

  due_.clear();
  // Braced initialisers are evaluated left to right, so the order is read before the pointer is
  // moved away.
  for (auto& s : frameWaiters_)
    if (!s->finished) due_.push_back({s->order, std::move(s)});
  frameWaiters_.clear();

  size_t keep = 0;
  for (size_t i = 0; i < conditionWaiters_.size(); ++i) {
    auto& s = conditionWaiters_[i];
    // Tested before the condition is touched: a finished routine's frame is gone, and the
    // condition may have gone with it.
    if (s->finished) continue;
    if (s->condition && s->condition->Ready()) due_.push_back({s->order, std::move(s)});
    else if (keep++ != i) conditionWaiters_[keep - 1] = std::move(s);
  }
  conditionWaiters_.resize(keep);

  // A routine that finished while it waited is passed over by Resume: reading its state here
  // would wait on memory for each one popped.
  timed_.PopDue(now + kTimeEpsilon, due_);

  std::sort(due_.begin(), due_.end(), [](auto& a, auto& b) { return a.order < b.order; });
  // The states and coroutine frames of routines a few ahead are fetched while this one runs.
  constexpr size_t kStateAhead = 8, kFrameAhead = 3;
  for (size_t i = 0; i < due_.size() && i < kStateAhead; ++i) __builtin_prefetch(due_[i].state.get());
  for (size_t i = 0; i < due_.size(); ++i) {
    if (i + kStateAhead < due_.size()) __builtin_prefetch(due_[i + kStateAhead].state.get());
    // Reading the handle touches the state, which past the first few routines was requested five
    // iterations earlier (8 - 3). A finished routine has an empty handle, and prefetching a null
    // address does not fault.
    if (i + kFrameAhead < due_.size())
      __builtin_prefetch(due_[i + kFrameAhead].state->handle.address());
    Resume(due_[i].state);
  }
  due_.clear();
}

void Scheduler::Invoke(Behaviour& target, std::string operation, double seconds) {
  const TypeInfo* type = target.typeInfo();
  // Delayed calls pass no arguments, hence arity 0. Checking now reports a wrong name when the
  // call is scheduled; RunDueInvokes ignores the result of CallOperation.
  if (!type || !type->FindOperation(operation, 0)) {
    Log::Warning("Delayed call dropped: " + std::string(target.TypeName()) + " has no operation " +
                     operation + ".",
                 target.gameObject());
    return;
  }
  delayed_.push_back({Ref<Behaviour>(&target), std::move(operation), clock_.time() + seconds,
                      clock_.frame()});
}

// Calls are marked and not erased, because the caller may itself be running from the loop over
// delayedDue_. That list is searched too, so a call already gathered for this frame can still be
// cancelled.
void Scheduler::CancelInvoke(const Behaviour& target, const std::string& operation) {
  for (auto* list : {&delayed_, &delayedDue_})
    for (auto& call : *list)
      if (call.target.get() == &target && call.operation == operation) call.cancelled = true;
}

void Scheduler::CancelAllInvokes(const Behaviour& target) {
  for (auto* list : {&delayed_, &delayedDue_})
    for (auto& call : *list)
      if (call.target.get() == &target) call.cancelled = true;
}

// Calls gathered for the current pass are not looked at, so an operation asking about itself gets
// false unless it has been scheduled again.
bool Scheduler::IsInvoking(const Behaviour& target, const std::string& operation) const {
  return std::any_of(delayed_.begin(), delayed_.end(), [&](const DelayedCall& c) {
    return !c.cancelled && c.target.get() == &target && c.operation == operation;
  });
}

void Scheduler::RunDueInvokes() {
  const int64_t frame = clock_.frame();
  const double now = clock_.time();
  // Due calls are moved to their own list before any runs, so an operation may call Invoke and
  // grow delayed_ freely. They run in the order they were scheduled, not by due time.
  delayedDue_.clear();
  size_t keep = 0;
  for (size_t i = 0; i < delayed_.size(); ++i) {
    auto& call = delayed_[i];
    if (call.cancelled || !call.target) continue;
    // A call due at 2.0 runs at 1.9999995 but not at 1.99.
    if (call.registeredFrame < frame && now >= call.dueAt - kTimeEpsilon)
      delayedDue_.push_back(std::move(call));
    else if (keep++ != i)
      delayed_[keep - 1] = std::move(call);
  }
  delayed_.resize(keep);
  for (size_t i = 0; i < delayedDue_.size(); ++i) {
    // Index loop and re-read: an earlier call may cancel a later one.
    if (delayedDue_[i].cancelled) continue;
    Behaviour* target = delayedDue_[i].target.get();
    if (!target) continue;
    const std::string operation = delayedDue_[i].operation;
    CallOperation(*target, operation, {});
  }
  delayedDue_.clear();
}

}  // namespace eng
