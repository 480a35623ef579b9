/*
 * Turns the words of one script line into engine calls and pacing steps. A table maps a command's
 * name to the argument counts it takes, its usage text and its handler. A handler checks its
 * words, acts on the scene or the session at once, and queues on the context the frames, waits or
 * later actions that must follow; on bad words it returns false with a message. Input commands
 * queue a frame after they act, while those that probe or change the scene and the app queue no
 * steps.
 */
#include "Engine/Session/ScriptCommands.h"

#include <initializer_list>

#include "Engine/Core/Component.h"
#include "Engine/Core/FieldCodec.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Input/EventSystem.h"
#include "Engine/Input/KeyBinding.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/ScriptReader.h"
#include "Engine/Session/TargetLookup.h"
#include "Engine/UI/Controls.h"

namespace eng {

// Steps are appended, so they keep the order in which a handler queued them; Click relies on this
// to put a frame between its press and its release.
void ScriptContext::Frames(int64_t n) {
  ScriptStep step;
  step.kind = ScriptStep::Kind::Frames;
  step.frames = n;
  steps.push_back(std::move(step));
}

void ScriptContext::Wait(double seconds) {
  ScriptStep step;
  step.kind = ScriptStep::Kind::Wait;
  step.seconds = seconds;
  steps.push_back(std::move(step));
}

// The action is stored here and not run, so whatever it captures must still be alive when its step
// comes up.
void ScriptContext::Action(std::function<bool(std::string*)> action) {
  ScriptStep step;
  step.kind = ScriptStep::Kind::Action;
  step.action = std::move(action);
  steps.push_back(std::move(step));
}

// Bit n of `counts` says that n arguments are accepted. Counts of 31 and more share bit 31, which
// keeps the shift in range and lets an open-ended command take a line of any length. Takes({2, 3})
// is 12: for 3 arguments 12 >> 3 is 1, accepted; for 1 argument 12 >> 1 is 6, whose low bit is 0,
// refused.
bool ScriptCommand::Takes(size_t arguments) const {
  return (counts >> (arguments < 31 ? arguments : 31)) & 1;
}

namespace {

// Each count must lie from 0 to 31, the width of the mask: Takes({0, 1, 3}) gives 1 + 2 + 8 = 11.
constexpr uint32_t Takes(std::initializer_list<int> counts) {
  uint32_t bits = 0;
  for (const int n : counts) bits |= 1u << n;
  return bits;
}
// Clears the n lowest bits and sets the rest, bit 31 included: n = 2 refuses 0 and 1 arguments and
// accepts 2 or more.
constexpr uint32_t TakesAtLeast(int n) { return ~0u << n; }

// A script word as the value a parameter of `kind` is checked against: a
// number, true or false, the word itself as text, or a JSON literal. Anything
// unreadable stays as text, so the parameter's check names what it takes.
Value ArgumentValue(const std::string& token, ArgKind kind) {
  double number;
  switch (kind) {
    case ArgKind::Bool:
      if (token == "true" || token == "false") return token == "true";
      break;
    case ArgKind::Int:
    case ArgKind::Float:
      // Int and Float share this parse, so whether a number suits an Int is left to the ValueFits
      // check in Call.
      if (ParseScriptNumber(token, number)) return number;
      break;
    case ArgKind::Json: {
      // With exceptions turned off, a malformed literal comes back as a discarded value, and the
      // word falls through to be returned as text.
      nlohmann::json j = nlohmann::json::parse(token, nullptr, false);
      if (!j.is_discarded()) return j;
      break;
    }
    case ArgKind::String:
    case ArgKind::None: break;
  }
  return token;
}

bool ParseFinger(const std::string& word, int& finger, std::string* error) {
  double n = 0;
  // The range is checked before the cast, because the result indexes the context's `fingers`;
  // `finger` keeps its old value on failure.
  if (!ParseScriptNumber(word, n) || !NumberFits<int>(n) || n < 0 || n >= 10) {
    *error = "a finger is a number from 0 to 9, not " + word;
    return false;
  }
  finger = static_cast<int>(n);
  return true;
}

bool ParsePoint(const std::string& command, const std::string& xWord, const std::string& yWord,
                ScriptFinger& out, std::string* error) {
  double x = 0, y = 0;
  if (!ParseScriptNumber(xWord, x) || !ParseScriptNumber(yWord, y) || !NumberFits<float>(x) ||
      !NumberFits<float>(y)) {
    *error = command + " takes a screen position in pixels, not " + xWord + " " + yWord;
    return false;
  }
  // Written only once both words are good, so a `lift` with a bad point leaves the finger's
  // remembered position alone.
  out = {static_cast<float>(x), static_cast<float>(y)};
  return true;
}

bool ParseOnOff(const std::string& command, const std::string& word, bool& on, std::string* error) {
  if (word != "on" && word != "off") {
    *error = command + " takes on or off, not " + word;
    return false;
  }
  on = word == "on";
  return true;
}

bool SplitDotted(const std::string& s, std::string& left, std::string& right) {
  const size_t dot = s.find('.');
  // Splits at the first dot: "A.b.c" gives "A" and "b.c". "Ab", ".b" and "A." are refused, with
  // both outputs left untouched.
  if (dot == std::string::npos || dot == 0 || dot + 1 == s.size()) return false;
  left = s.substr(0, dot);
  right = s.substr(dot + 1);
  return true;
}

// TARGET and "Class.field": the object, with the two names split.
GameObject* FindFieldTarget(const ScriptContext& c, const ScriptArgs& a, std::string& className,
                            std::string& field, std::string* error) {
  GameObject* object = FindTarget(c.scene, a[1], error);
  if (!object) return nullptr;
  if (!SplitDotted(a[2], className, field)) {
    *error = "expected Class.field, not " + a[2];
    return nullptr;
  }
  return object;
}

EventSystem& Input(ScriptContext& c) { return c.scene.System<EventSystem>(); }

// --- pacing

bool Wait(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  double seconds = 0;
  if (!ParseScriptNumber(a[1], seconds) || seconds < 0 || seconds > kScriptMaxWaitSeconds) {
    *error = "wait takes seconds from 0 to " +
             std::to_string(static_cast<int>(kScriptMaxWaitSeconds)) + ", not " + a[1];
    return false;
  }
  c.Wait(seconds);
  return true;
}

bool Frames(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  double n = 0;
  if (!ParseScriptNumber(a[1], n) || !NumberFits<int64_t>(n) || n < 0 ||
      n > static_cast<double>(kScriptMaxFrames)) {
    *error = "frames takes a whole number from 0 to " + std::to_string(kScriptMaxFrames) +
             ", not " + a[1];
    return false;
  }
  // NumberFits has already passed, so the cast stays in range; `frames 0` is accepted and queues a
  // step of no frames.
  c.Frames(static_cast<int64_t>(n));
  return true;
}

// --- input, each delivered in the frame that follows it

bool Press(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  GameObject* target = FindTarget(c.scene, a[1], error);
  if (!target) return false;
  Input(c).PointerDown(target);
  c.Frames(1);
  return true;
}

bool Click(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  if (!Press(c, a, error)) return false;
  // Only the session is captured, since the action runs after a frame has passed and a restart
  // replaces the scene. The scene is looked up when the action runs; with none loaded, the release
  // is skipped and the step still succeeds.
  AppSession& session = c.session;
  c.Action([&session](std::string*) {
    if (Scene* scene = session.scene()) scene->System<EventSystem>().PointerUp();
    return true;
  });
  // The release gets a frame of its own, so a click queues three steps: a frame, the release, a
  // frame.
  c.Frames(1);
  return true;
}

bool Release(ScriptContext& c, const ScriptArgs&, std::string*) {
  Input(c).PointerUp();
  c.Frames(1);
  return true;
}

// touch and move.
bool TouchOrMove(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  ScriptFinger point;
  if (!ParsePoint(a[0], a[1], a[2], point, error)) return false;
  int finger = 0;
  // The command word is a[0], so three arguments make four words: `touch 10 20 1` has a finger,
  // `touch 10 20` uses finger 0.
  if (a.size() == 4 && !ParseFinger(a[3], finger, error)) return false;
  // Remembered for a later `lift` without a point: after `touch 10 20 1` and `move 30 40 1`, `lift
  // 1` goes up at 30, 40.
  c.fingers[finger] = point;
  if (a[0] == "touch")
    Input(c).PointerDownAt(point.x, point.y, finger);
  else
    Input(c).PointerMoveAt(point.x, point.y, finger);
  c.Frames(1);
  return true;
}

bool Lift(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  int finger = 0;
  if (a.size() >= 2 && !ParseFinger(a[1], finger, error)) return false;
  // A given point replaces the remembered one before the lift reads it. The table accepts 0, 1 or
  // 3 arguments, so an X without a Y is not a valid form.
  if (a.size() == 4 && !ParsePoint(a[0], a[2], a[3], c.fingers[finger], error)) return false;
  Input(c).PointerUpAt(c.fingers[finger].x, c.fingers[finger].y, finger);
  c.Frames(1);
  return true;
}

bool Key(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  // The direction is checked before either call, so a bad word sends no key and queues no frame.
  if (a[2] != "down" && a[2] != "up") {
    *error = "key takes down or up, not " + a[2];
    return false;
  }
  if (a[2] == "down")
    c.scene.System<KeyboardSystem>().KeyDown(a[1]);
  else
    c.scene.System<KeyboardSystem>().KeyUp(a[1]);
  c.Frames(1);
  return true;
}

bool TapToggle(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  bool on = false;
  // The wanted state is checked before the target is looked up, so a line with both wrong reports
  // the on or off word.
  if (!ParseOnOff(a[0], a[2], on, error)) return false;
  GameObject* target = FindTarget(c.scene, a[1], error);
  if (!target) return false;
  auto* toggle = target->GetComponent<Toggle>();
  if (!toggle) {
    *error = "no Toggle on " + target->Path();
    return false;
  }
  Input(c).TapToggle(toggle, on);
  c.Frames(1);
  return true;
}

bool Slide(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  double value = 0;
  // The value must fit a float here because it is narrowed to one for DragSlider below.
  if (!ParseScriptNumber(a[2], value) || !NumberFits<float>(value)) {
    *error = "slide takes a number, not " + a[2];
    return false;
  }
  GameObject* target = FindTarget(c.scene, a[1], error);
  if (!target) return false;
  auto* slider = target->GetComponent<Slider>();
  if (!slider) {
    *error = "no Slider on " + target->Path();
    return false;
  }
  Input(c).DragSlider(slider, static_cast<float>(value));
  c.Frames(1);
  return true;
}

// --- reaching into the scene

bool Call(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  GameObject* target = FindTarget(c.scene, a[1], error);
  if (!target) return false;
  std::string className, operation;
  if (!SplitDotted(a[2], className, operation)) {
    *error = "expected Class.Operation, not " + a[2];
    return false;
  }
  Component* component = FindComponentByClass(*target, className);
  if (!component) {
    *error = "no " + className + " on " + target->Path();
    return false;
  }
  // The words before the arguments are the command, the target and Class.Operation: `call Obj
  // Door.Open 1 true` has five words, so the arity is 2. The table demands at least two arguments,
  // which keeps this from going negative. The arity is part of the operation's lookup.
  const int arity = static_cast<int>(a.size()) - 3;
  const OperationInfo* op = component->typeInfo()->FindOperation(operation, arity);
  if (!op) {
    *error = className + " has no operation " + operation + " taking " + std::to_string(arity) +
             " argument" + (arity == 1 ? "" : "s");
    return false;
  }
  std::vector<Value> values;
  for (int i = 0; i < arity; ++i) {
    const std::string& token = a[static_cast<size_t>(3 + i)];
    const ParamInfo& param = op->params[static_cast<size_t>(i)];
    Value value = ArgumentValue(token, param.kind);
    std::string why;
    // `why` is added in brackets only when it says more than the parameter's type text, which the
    // message already holds.
    if (!ValueFits(value, param, &why)) {
      *error = "argument " + std::to_string(i + 1) + " must be " + param.typeText +
               (why != param.typeText ? " (" + why + ")" : "") + ", not " + token;
      return false;
    }
    values.push_back(std::move(value));
  }
  // Reached only after every argument has been converted and checked, so one bad argument means
  // the operation is not called at all.
  op->call(*component, values);
  return true;
}

bool Get(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  std::string className, field;
  GameObject* target = FindFieldTarget(c, a, className, field, error);
  if (!target) return false;
  nlohmann::json value;
  if (!ReadField(*target, className, field, value, error)) return false;
  // The result goes to the trace rather than back to the script, under the object's path and the
  // field exactly as the script wrote it.
  Trace::Emit("probe", {{"object", target->Path()}, {"field", a[2]}, {"value", value}});
  return true;
}

bool Set(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  std::string className, field;
  GameObject* target = FindFieldTarget(c, a, className, field, error);
  if (!target) return false;
  Component* component = nullptr;
  const FieldInfo* f = FindFieldOn(*target, className, field, component, error);
  if (!f) return false;
  // The word must be JSON by itself: true, 3 and [1,2] parse, while a bare hello does not. This
  // differs from `call`, where a String parameter takes the bare word.
  const nlohmann::json value = nlohmann::json::parse(a[3], nullptr, false);
  if (value.is_discarded()) {
    *error = "set takes a JSON value, not " + a[3];
    return false;
  }
  // Read into a fresh component first: a value that does not fit leaves the
  // field as it was.
  ValueLoadContext ctx;
  const std::unique_ptr<Component> scratch =
      component->typeInfo()->create ? component->typeInfo()->create() : nullptr;
  if (scratch && (!f->load(*scratch, value, ctx) || !ctx.Finish())) {
    *error = a[2] + ": " + ctx.error();
    return false;
  }
  // The real component loads through a context of its own, so nothing gathered during the trial
  // load carries over.
  ValueLoadContext apply;
  f->load(*component, value, apply);
  apply.Finish();
  return true;
}

bool Destroy(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  GameObject* target = FindTarget(c.scene, a[1], error);
  if (!target) return false;
  c.scene.Destroy(target);
  return true;
}

// --- the app

bool Snapshot(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  return c.session.Snapshot(a[1], error);
}

bool TimeScale(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  double scale = 0;
  if (!ParseScriptNumber(a[1], scale) || scale < 0 || scale > 100) {
    *error = "timescale takes a number from 0 to 100, not " + a[1];
    return false;
  }
  c.scene.clock().SetTimeScale(scale);
  return true;
}

bool Background(ScriptContext& c, const ScriptArgs& a, std::string* error) {
  bool on = false;
  if (!ParseOnOff(a[0], a[1], on, error)) return false;
  c.session.SetBackground(on);
  return true;
}

bool Echo(ScriptContext&, const ScriptArgs& a, std::string*) {
  std::string text;
  // Words are joined by single spaces, with none before the first: `echo a b` marks "a b", and a
  // bare `echo` marks an empty text.
  for (size_t i = 1; i < a.size(); ++i) text += (i > 1 ? " " : "") + a[i];
  Trace::Emit("mark", {{"text", text}});
  return true;
}

bool Restart(ScriptContext& c, const ScriptArgs&, std::string* error) {
  // The session tears down the scene that the context refers to, so nothing here may touch
  // `c.scene` once this call has begun.
  return c.session.Restart(error);
}

// The counts leave out the command word itself. `press` and `click` share one usage text, as do
// the two directions of `key`; `touch` and `move` share a handler that tells them apart by a[0].
const ScriptCommand kCommands[] = {
    {"wait", Takes({1}), "wait SECONDS", Wait},
    {"frames", Takes({1}), "frames N", Frames},
    {"press", Takes({1}), "press|click TARGET", Press},
    {"click", Takes({1}), "press|click TARGET", Click},
    {"release", Takes({0}), "release", Release},
    {"touch", Takes({2, 3}), "touch X Y [FINGER]", TouchOrMove},
    {"move", Takes({2, 3}), "move X Y [FINGER]", TouchOrMove},
    {"lift", Takes({0, 1, 3}), "lift [FINGER [X Y]]", Lift},
    {"key", Takes({2}), "key NAME down|up", Key},
    {"snapshot", Takes({1}), "snapshot FILE", Snapshot},
    {"toggle", Takes({2}), "toggle TARGET on|off", TapToggle},
    {"slide", Takes({2}), "slide TARGET VALUE", Slide},
    {"call", TakesAtLeast(2), "call TARGET Class.Operation [ARG ...]", Call},
    {"get", Takes({2}), "get TARGET Class.field", Get},
    {"set", Takes({3}), "set TARGET Class.field JSON", Set},
    {"destroy", Takes({1}), "destroy TARGET", Destroy},
    {"timescale", Takes({1}), "timescale S", TimeScale},
    {"background", Takes({1}), "background on|off", Background},
    {"echo", TakesAtLeast(0), "echo TEXT", Echo},
    {"restart", Takes({0}), "restart", Restart},
};

}  // namespace

// Names match exactly, case included, and an unknown one gives null. The pointer refers to the
// static table, so callers may keep it and must not free it.
const ScriptCommand* FindScriptCommand(std::string_view name) {
  for (const ScriptCommand& command : kCommands)
    if (name == command.name) return &command;
  return nullptr;
}

}  // namespace eng
