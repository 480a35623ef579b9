#pragma once
// An event list: handlers wired in the scene as (target object, class, operation, optional
// fixed argument), plus listeners added from code. Button clicks, toggle and slider
// changes, press events and effect events are all event lists. The class "GameObject" with
// the operation "SetActive" (argument true/false, or the event's own bool) shows or hides the
// target object.
#include <functional>
#include <string>
#include <vector>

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
  void Invoke(const Value& eventValue = {}) const;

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
  std::vector<Entry> listeners_;
  int nextId_ = 1;
};

template <>
struct FieldCodec<EventList> {
  static bool Load(EventList& out, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Probe(const EventList& v);
  // Wired targets follow the clone; code listeners are not copied.
  static void Remap(EventList& v, const RemapTable& table);
};

}  // namespace eng
