#pragma once
// An event list: handlers wired in the scene as (target object, class, operation, optional
// fixed argument), plus listeners added from code. Button clicks, toggle and slider
// changes, press events and effect events are all event lists. The class "GameObject" with
// the operation "SetActive" (argument true/false, or the event's own bool) shows or hides the
// target object.
#include <functional>
#include <string>
#include <vector>

#include "Engine/Core/Component.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/FieldCodec.h"
#include "Engine/Core/Value.h"

namespace eng {

struct EventBinding {
  Ref<GameObject> target;
  std::string className;
  std::string operation;
  Value argument;  // monostate: none; then a one-parameter operation gets the event's value
};

class EventList {
 public:
  using Listener = std::function<void(const Value&)>;

  // Runs the wired handlers in order, then the code listeners in the order they were added.
  // `owner` is the component the list belongs to, named when the list is cut off: a handler
  // that invokes the list again (a toggle whose change sets it back and forth) is followed at
  // most kMaxReentry levels deep, then warned about once and skipped, instead of running
  // until the stack overflows.
  void Invoke(const Component& owner, const Value& eventValue = {}) const;
  static constexpr int kMaxReentry = 8;

  int AddListener(Listener listener);
  void RemoveListener(int id);
  void RemoveAllListeners() { listeners_.clear(); }
  int ListenerCount() const { return static_cast<int>(listeners_.size()); }

  std::vector<EventBinding> bindings;

 private:
  struct Entry {
    int id;
    Listener fn;
  };
  // How deep the list is inside its own Invoke; a copy (a clone of its owner) starts outside.
  struct Reentry {
    int depth = 0;
    bool warned = false;
    Reentry() = default;
    Reentry(const Reentry&) {}
    Reentry& operator=(const Reentry&) { return *this; }
  };

  std::vector<Entry> listeners_;
  int nextId_ = 1;
  mutable Reentry reentry_;
};

template <>
struct FieldCodec<EventList> {
  static bool Load(EventList& out, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Probe(const EventList& v);
  // Wired targets follow the clone; code listeners are not copied.
  static void Remap(EventList& v, const RemapTable& table);
};

}  // namespace eng
