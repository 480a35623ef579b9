#pragma once
// Routines: resumable sequences written as coroutines that co_await a wait.
//
//   eng::Routine Blink() {
//     co_await eng::Wait(0.5);      // seconds of game time
//     co_await eng::NextFrame();
//     co_await eng::WaitUntil([&] { return loaded; });
//   }
//   runner.StartCoroutine(Blink());  // the first step runs at once, inside this call
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>

#include "Engine/Core/Coroutine.h"

namespace eng {

class Behaviour;
class Scheduler;

// Something a routine can wait on until it turns true.
class WaitCondition {
 public:
  virtual ~WaitCondition() = default;
  virtual bool Ready() const = 0;
};

struct RoutineState : std::enable_shared_from_this<RoutineState> {
  enum class WaitKind { None, Frame, Seconds, Condition };
  co::coroutine_handle<> handle;
  Behaviour* runner = nullptr;
  uint64_t order = 0;  // start order: routines due in one frame resume in this order
  WaitKind wait = WaitKind::None;
  double wakeAt = 0;
  int64_t registeredFrame = 0;
  const WaitCondition* condition = nullptr;
  bool running = false;
  bool stopped = false;
  bool finished = false;
};

class Routine {
 public:
  struct promise_type {
    RoutineState* state = nullptr;
    Routine get_return_object() {
      return Routine(co::coroutine_handle<promise_type>::from_promise(*this));
    }
    co::suspend_always initial_suspend() noexcept { return {}; }
    co::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };

  Routine() = default;
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { Reset(); }

  explicit operator bool() const { return static_cast<bool>(handle_); }
  co::coroutine_handle<promise_type> Release() { return std::exchange(handle_, {}); }

 private:
  explicit Routine(co::coroutine_handle<promise_type> h) : handle_(h) {}
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  co::coroutine_handle<promise_type> handle_;
};

// A started routine. Like a field that holds a routine, a handle stays "held" after the
// routine ends, until it is cleared; stopping an ended or stopped routine does nothing.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::weak_ptr<RoutineState> state)
      : state_(std::move(state)), held_(true) {}
  // Started and neither ended nor stopped.
  bool IsRunning() const;
  // Holds a routine (running or not).
  explicit operator bool() const { return held_; }
  void Clear() {
    state_.reset();
    held_ = false;
  }
  const std::weak_ptr<RoutineState>& state() const { return state_; }
  friend bool operator==(const RoutineHandle& a, const RoutineHandle& b) {
    return a.held_ == b.held_ && !a.state_.owner_before(b.state_) && !b.state_.owner_before(a.state_);
  }

 private:
  std::weak_ptr<RoutineState> state_;
  bool held_ = false;
};

namespace detail {
// Registers the waiting routine with the scene's scheduler.
void Suspend(RoutineState* state, RoutineState::WaitKind kind, double seconds,
             const WaitCondition* condition);

template <class P>
RoutineState* StateOf(co::coroutine_handle<P> h) {
  return h.promise().state;
}
}  // namespace detail

struct Wait {
  explicit Wait(double seconds) : seconds(seconds) {}
  double seconds;
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) const {
    detail::Suspend(detail::StateOf(h), RoutineState::WaitKind::Seconds, seconds, nullptr);
  }
  void await_resume() const noexcept {}
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) const {
    detail::Suspend(detail::StateOf(h), RoutineState::WaitKind::Frame, 0, nullptr);
  }
  void await_resume() const noexcept {}
};

// Waits until the predicate holds; it is tested once per frame, from the next frame on.
// GCC 12 destroys a lambda written inside the co_await expression one time too many: capture
// by reference or raw pointer only (never a shared_ptr by value), or name the awaiter first.
// For background loads use co_await WaitForLoad(request) (Engine/Video/MediaSystem.h).
template <class F>
struct WaitUntilAwaiter : WaitCondition {
  explicit WaitUntilAwaiter(F f) : predicate(std::move(f)) {}
  F predicate;
  bool Ready() const override { return predicate(); }
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) const {
    detail::Suspend(detail::StateOf(h), RoutineState::WaitKind::Condition, 0, this);
  }
  void await_resume() const noexcept {}
};

template <class F>
WaitUntilAwaiter<F> WaitUntil(F predicate) {
  return WaitUntilAwaiter<F>(std::move(predicate));
}

}  // namespace eng
