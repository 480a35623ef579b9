#pragma once
// Base of the scene behaviours: a component that runs routines and delayed calls. Hiding or
// destroying its object stops its routines; delayed calls go on while hidden and are
// dropped on destroy.
#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/Routine.h"

namespace eng {

class Behaviour : public Component {
 public:
  Behaviour() = default;
  Behaviour(const Behaviour& other) : Component(other) {}
  ~Behaviour() override;

  // Starts `routine` on this behaviour; its first step runs before this returns.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(const RoutineHandle& handle);
  void StopAllCoroutines();
  int RunningCoroutines() const;

  void Invoke(std::string operation, double seconds);
  void CancelInvoke(const std::string& operation);
  void CancelInvoke();
  bool IsInvoking(const std::string& operation) const;

 private:
  friend class Scheduler;
  std::vector<std::shared_ptr<RoutineState>> routines_;
};

template <class Derived>
using BehaviourOf = ComponentOf<Derived, Behaviour>;

}  // namespace eng
