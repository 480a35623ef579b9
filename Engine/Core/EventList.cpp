/*
 * Runs the handlers wired to an event and then the listeners added from code, and reads, writes
 * and remaps the wired handlers as a field. Loading checks class, operation and argument at once,
 * but leaves the targets to deferred fixups because the objects they name may not exist yet.
 * Invoking looks the component up by class name on every call, so a target that has lost it gives
 * a warning instead of a call.
 */
#include "Engine/Core/EventList.h"

#include <algorithm>

#include "Engine/Core/Component.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

namespace {
// The pseudo-class of handlers that show or hide their target object.
constexpr const char* kGameObjectClass = "GameObject";

// The argument list a binding passes, or false when the operation does not take it.
bool BindingArguments(const EventBinding& b, const Value& eventValue, const TypeInfo& type,
                      std::vector<Value>& args) {
  args.clear();
  // A fixed argument wins over the event's value, and the event's value is passed only if the
  // operation has a one-parameter form. A slider's 0.5 wired to an operation without parameters
  // therefore leaves args empty, and the lookup below asks for zero parameters.
  if (!std::holds_alternative<std::monostate>(b.argument)) args.push_back(b.argument);
  else if (!std::holds_alternative<std::monostate>(eventValue) && type.FindOperation(b.operation, 1))
    args.push_back(eventValue);
  const OperationInfo* op = type.FindOperation(b.operation, static_cast<int>(args.size()));
  if (!op) return false;
  for (size_t i = 0; i < args.size(); ++i)
    if (!ValueFits(args[i], op->params[i])) return false;
  return true;
}
}  // namespace

void EventList::Invoke(const Component& owner, const Value& eventValue) const {
  // Depth counts the calls already running on this list: the outermost sees 0 and the eighth sees
  // 7, so both run, while a ninth sees 8 and returns. The warned flag is not reset, so a list logs
  // this once.
  if (reentry_.depth >= kMaxReentry) {
    if (!reentry_.warned) {
      reentry_.warned = true;
      const GameObject* object = owner.gameObject();
      Log::Warning("Event list of " + std::string(owner.TypeName()) + " on " +
                       (object ? object->Path() : std::string("(no object)")) +
                       " invoked itself more than " + std::to_string(kMaxReentry) +
                       " levels deep; the deeper calls are skipped.",
                   object);
    }
    return;
  }
  // Counting down in a destructor keeps the depth right even when a handler throws.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(reentry_.depth);
  // Copies: a handler may rewire this list or destroy its owner.
  const std::vector<EventBinding> wired = bindings;
  std::vector<Value> args;
  for (const EventBinding& b : wired) {
    GameObject* target = b.target.get();
    if (!target) continue;  // destroyed since it was wired
    if (b.className == kGameObjectClass) {
      // Showing and hiding objects is wiring of its own (panels, markers).
      const Value& v = std::holds_alternative<std::monostate>(b.argument) ? eventValue : b.argument;
      // A value that is not a bool leaves the object as it is, without a warning.
      if (const bool* on = std::get_if<bool>(&v)) target->SetActive(*on);
      continue;
    }
    Component* component = FindComponentByClass(*target, b.className);
    const TypeInfo* type = component ? component->typeInfo() : nullptr;
    if (!type || !BindingArguments(b, eventValue, *type, args)) {
      Log::Warning("Event handler " + b.className + "." + b.operation + " has no receiver on " +
                       target->Path() + ".",
                   target);
      continue;
    }
    CallOperation(*component, b.operation, args);
  }
  // Copied only after the wired handlers have run, so a listener that one of them adds still gets
  // this event. Changes made by the listeners themselves count from the next call, and one removed
  // during this loop is still called.
  const std::vector<Entry> listeners = listeners_;
  for (const Entry& e : listeners) e.fn(eventValue);
}

int EventList::AddListener(Listener listener) {
  // Ids start at 1 and are not reused after a removal, so an old id cannot remove a newer
  // listener.
  listeners_.push_back({nextId_, std::move(listener)});
  return nextId_++;
}

void EventList::RemoveListener(int id) {
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [id](const Entry& e) { return e.id == id; }),
                   listeners_.end());
}

bool FieldCodec<EventList>::Load(EventList& out, const nlohmann::json& j, LoadContext& ctx) {
  out.bindings.clear();
  if (j.is_null()) return true;
  if (!j.is_array()) {
    ctx.Error("expected a list of handlers");
    return false;
  }
  // Sized once before the loop, because the fixups below keep pointers to the elements; growing
  // the list before they have run would leave those pointers dangling.
  out.bindings.resize(j.size());
  for (size_t i = 0; i < j.size(); ++i) {
    const auto& h = j[i];
    if (!h.is_object() || !h.contains("target") || !h["target"].is_string() ||
        !h.contains("class") || !h["class"].is_string() || !h.contains("op") ||
        !h["op"].is_string()) {
      ctx.Error("handler " + std::to_string(i) + ": expected {\"target\", \"class\", \"op\"[, \"arg\"]}");
      return false;
    }
    EventBinding& b = out.bindings[i];
    b.className = h["class"].get<std::string>();
    b.operation = h["op"].get<std::string>();
    if (h.contains("arg")) {
      const auto& a = h["arg"];
      if (a.is_boolean()) b.argument = a.get<bool>();
      else if (a.is_number()) b.argument = a.get<double>();
      else if (a.is_string()) b.argument = a.get<std::string>();
      else {
        ctx.Error("handler " + std::to_string(i) + ": \"arg\" must be a number, true/false or text");
        return false;
      }
    }
    // Without a fixed argument the parameter count is still open here, since the event's value may
    // fill it at invoke time, so -1 is passed instead of 0.
    const int arity = std::holds_alternative<std::monostate>(b.argument) ? -1 : 1;
    if (b.className == kGameObjectClass) {
      // SetActive without an argument is accepted, as the event's own bool can decide.
      if (b.operation != "SetActive" || (arity == 1 && !std::holds_alternative<bool>(b.argument))) {
        ctx.Error("handler " + std::to_string(i) + ": GameObject offers SetActive(true/false)");
        return false;
      }
      EventBinding* slot = &b;
      const std::string path = h["target"].get<std::string>();
      ctx.Defer([slot, path](LoadContext& c) {
        if (GameObject* object = c.ResolveObject(path)) slot->target = Ref<GameObject>(object);
      });
      continue;
    }
    const TypeInfo* type = TypeRegistry::Get().Find(b.className);
    if (!type) {
      ctx.Error("handler " + std::to_string(i) + ": unknown class " + b.className);
      return false;
    }
    const OperationInfo* op = type->FindOperation(b.operation, arity);
    if (!op) {
      ctx.Error("handler " + std::to_string(i) + ": " + b.className + " has no operation " +
                b.operation + (arity == 1 ? " taking one argument" : ""));
      return false;
    }
    std::string takes;
    if (arity == 1 && !ValueFits(b.argument, op->params[0], &takes)) {
      ctx.Error("handler " + std::to_string(i) + ": " + b.className + "." + b.operation + " takes " +
                takes);
      return false;
    }
    EventBinding* slot = &b;
    const std::string path = h["target"].get<std::string>();
    const size_t index = i;
    // Path and index are captured by value because the loop's variables are gone when this runs.
    // If the object or its component is missing, the target stays empty and Invoke passes over the
    // handler.
    ctx.Defer([slot, path, index](LoadContext& c) {
      GameObject* object = c.ResolveObject(path);
      if (!object) return;
      if (!FindComponentByClass(*object, slot->className)) {
        c.Error("handler " + std::to_string(index) + ": no " + slot->className + " on " + path);
        return;
      }
      slot->target = Ref<GameObject>(object);
    });
  }
  return true;
}

nlohmann::json FieldCodec<EventList>::Probe(const EventList& v) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& b : v.bindings) {
    nlohmann::json h = {{"target", b.target ? nlohmann::json(b.target->Path()) : nlohmann::json()},
                        {"class", b.className},
                        {"op", b.operation}};
    if (!std::holds_alternative<std::monostate>(b.argument)) h["arg"] = ValueToString(b.argument);
    a.push_back(h);
  }
  return a;
}

void FieldCodec<EventList>::Remap(EventList& v, const RemapTable& table) {
  // A target outside the cloned tree has no entry in the table and keeps pointing at the original
  // object.
  for (auto& b : v.bindings) FieldCodec<Ref<GameObject>>::Remap(b.target, table);
  // Listeners came along with the copied list and may hold pointers into the source, so the clone
  // drops them.
  v.RemoveAllListeners();
}

}  // namespace eng
