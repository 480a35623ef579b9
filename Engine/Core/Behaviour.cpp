#include "Engine/Core/Behaviour.h"

#include "Engine/Core/Scene.h"
#include "Engine/Core/Scheduler.h"

namespace eng {

namespace {
Scheduler* SchedulerOf(const Behaviour& b) {
  Scene* scene = b.scene();
  return scene ? &scene->scheduler() : nullptr;
}
}  // namespace

Behaviour::~Behaviour() {
  // Routines never outlive their runner.
  for (auto& state : routines_) {
    if (state->finished) continue;
    state->stopped = true;
    state->runner = nullptr;
    if (state->running) continue;  // finished by its resumer once it suspends
    state->finished = true;
    if (state->handle) state->handle.destroy();
    state->handle = {};
  }
}

RoutineHandle Behaviour::StartCoroutine(Routine routine) {
  Scheduler* s = SchedulerOf(*this);
  return s ? s->Start(*this, std::move(routine)) : RoutineHandle{};
}

void Behaviour::StopCoroutine(const RoutineHandle& handle) {
  if (Scheduler* s = SchedulerOf(*this)) s->Stop(handle);
}

void Behaviour::StopAllCoroutines() {
  if (Scheduler* s = SchedulerOf(*this)) s->StopAll(*this);
}

int Behaviour::RunningCoroutines() const {
  int n = 0;
  for (const auto& state : routines_) n += state->finished ? 0 : 1;
  return n;
}

void Behaviour::Invoke(std::string operation, double seconds) {
  if (Scheduler* s = SchedulerOf(*this)) s->Invoke(*this, std::move(operation), seconds);
}

void Behaviour::CancelInvoke(const std::string& operation) {
  if (Scheduler* s = SchedulerOf(*this)) s->CancelInvoke(*this, operation);
}

void Behaviour::CancelInvoke() {
  if (Scheduler* s = SchedulerOf(*this)) s->CancelAllInvokes(*this);
}

bool Behaviour::IsInvoking(const std::string& operation) const {
  Scheduler* s = SchedulerOf(*this);
  return s && s->IsInvoking(*this, operation);
}

}  // namespace eng
