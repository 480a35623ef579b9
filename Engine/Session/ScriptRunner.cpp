#include "Engine/Session/ScriptRunner.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>

#include "Engine/Core/Component.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Trace.h"
#include "Engine/Input/KeyBinding.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Core/ClassLookup.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Session/AppSession.h"
#include "Engine/UI/Controls.h"
#include "Engine/Input/EventSystem.h"

namespace eng {

namespace {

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
      if (ParseScriptNumber(token, number)) return number;
      break;
    case ArgKind::Json: {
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
  if (!ParseScriptNumber(word, n) || !NumberFits<int>(n) || n < 0 || n >= 10) {
    *error = "a finger is a number from 0 to 9, not " + word;
    return false;
  }
  finger = static_cast<int>(n);
  return true;
}

bool SplitDotted(const std::string& s, std::string& left, std::string& right) {
  const size_t dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == s.size()) return false;
  left = s.substr(0, dot);
  right = s.substr(dot + 1);
  return true;
}

}  // namespace

GameObject* ScriptRunner::ResolveTarget(const std::string& target, std::string* error) {
  Scene* scene = session_.scene();
  GameObject* found = nullptr;
  if (target.empty()) {
    *error = "missing target";
    return nullptr;
  }
  if (target[0] == '/') {
    found = scene->FindPath(target);
  } else if (target[0] == '#') {
    found = scene->FindByName(target.substr(1));
  } else if (target[0] == '@') {
    std::string className = target.substr(1), field;
    int index = -1;
    const size_t dot = className.find('.');
    if (dot != std::string::npos) {
      field = className.substr(dot + 1);
      className = className.substr(0, dot);
      const size_t bracket = field.find('[');
      if (bracket != std::string::npos) {
        if (field.back() != ']') {
          *error = "bad index in target " + target;
          return nullptr;
        }
        const std::string digits = field.substr(bracket + 1, field.size() - bracket - 2);
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec != std::errc() || p != digits.data() + digits.size() || index < 0) {
          *error = "bad index in target " + target;
          return nullptr;
        }
        field = field.substr(0, bracket);
      }
    }
    if (!TypeRegistry::Get().Find(className)) {
      *error = "unknown class " + className;
      return nullptr;
    }
    Component* c = FindManager(*scene, className);
    if (!c) {
      *error = "no " + className + " in the scene";
      return nullptr;
    }
    if (field.empty()) return c->gameObject();
    const FieldInfo* f = c->typeInfo()->FindField(field);
    if (!f) {
      *error = className + " has no field " + field;
      return nullptr;
    }
    nlohmann::json value = f->probe(*c);
    if (index >= 0) {
      if (!value.is_array() || index >= static_cast<int>(value.size())) {
        *error = className + "." + field + " has no entry " + std::to_string(index);
        return nullptr;
      }
      value = value[static_cast<size_t>(index)];
    }
    if (!value.is_string()) {
      *error = className + "." + field + " refers to no object";
      return nullptr;
    }
    found = scene->FindPath(value.get<std::string>());
    if (!found) {
      *error = className + "." + field + " refers to " + value.get<std::string>() +
               ", which is not in the scene";
      return nullptr;
    }
  } else {
    *error = "a target is /Path, #name, @Class or @Class.field, not " + target;
    return nullptr;
  }
  if (!found) *error = "no object " + target;
  return found;
}

bool ScriptRunner::Call(const std::vector<std::string>& args, std::string* error) {
  if (args.size() < 3) {
    *error = "usage: call TARGET Class.Operation [ARG ...]";
    return false;
  }
  GameObject* target = ResolveTarget(args[1], error);
  if (!target) return false;
  std::string className, operation;
  if (!SplitDotted(args[2], className, operation)) {
    *error = "expected Class.Operation, not " + args[2];
    return false;
  }
  Component* component = FindComponentByClass(*target, className);
  if (!component) {
    *error = "no " + className + " on " + target->Path();
    return false;
  }
  const int arity = static_cast<int>(args.size()) - 3;
  const OperationInfo* op = component->typeInfo()->FindOperation(operation, arity);
  if (!op) {
    *error = className + " has no operation " + operation + " taking " + std::to_string(arity) +
             " argument" + (arity == 1 ? "" : "s");
    return false;
  }
  std::vector<Value> values;
  for (int i = 0; i < arity; ++i) {
    const std::string& token = args[static_cast<size_t>(3 + i)];
    const ParamInfo& param = op->params[static_cast<size_t>(i)];
    Value value = ArgumentValue(token, param.kind);
    std::string why;
    if (!ValueFits(value, param, &why)) {
      *error = "argument " + std::to_string(i + 1) + " must be " + param.typeText +
               (why != param.typeText ? " (" + why + ")" : "") + ", not " + token;
      return false;
    }
    values.push_back(std::move(value));
  }
  op->call(*component, values);
  return true;
}

GameObject* ScriptRunner::ResolveFieldTarget(const std::string& target, const std::string& dotted,
                                             std::string& className, std::string& field,
                                             std::string* error) {
  GameObject* object = ResolveTarget(target, error);
  if (!object) return nullptr;
  if (!SplitDotted(dotted, className, field)) {
    *error = "expected Class.field, not " + dotted;
    return nullptr;
  }
  return object;
}

const FieldInfo* ScriptRunner::FindField(GameObject& object, const std::string& className,
                                         const std::string& field, Component*& component,
                                         std::string* error) {
  component = FindComponentByClass(object, className);
  if (!component) {
    *error = "no " + className + " on " + object.Path();
    return nullptr;
  }
  const FieldInfo* f = component->typeInfo()->FindField(field);
  if (!f) *error = className + " has no field " + field;
  return f;
}

bool ScriptRunner::Probe(const std::vector<std::string>& args, std::string* error) {
  if (args.size() != 3) {
    *error = "usage: get TARGET Class.field";
    return false;
  }
  std::string className, field;
  GameObject* target = ResolveFieldTarget(args[1], args[2], className, field, error);
  if (!target) return false;
  nlohmann::json value;
  if (className == "GameObject") {
    if (field == "activeSelf")
      value = target->activeSelf();
    else if (field == "activeInHierarchy")
      value = target->activeInHierarchy();
    else if (field == "name")
      value = target->name();
    else if (field == "childCount")
      value = target->ChildCount();
    else {
      *error = "GameObject has no field " + field;
      return false;
    }
  } else if (className == "Material") {
    auto* renderer = target->GetComponent<Renderer>();
    if (!renderer || renderer->sharedMaterials().empty() || !renderer->sharedMaterials()[0]) {
      *error = "no material on " + target->Path();
      return false;
    }
    // Read without making a private copy: probing must not change what it looks
    // at.
    const Material& m = *renderer->sharedMaterials()[0];
    if (m.HasColor(field))
      value = FieldCodec<Color>::Probe(m.GetColor(field));
    else if (m.HasFloat(field))
      value = m.GetFloat(field);
    else {
      *error = "the material of " + target->Path() + " has no property " + field;
      return false;
    }
  } else {
    Component* component = nullptr;
    const FieldInfo* f = FindField(*target, className, field, component, error);
    if (!f) return false;
    value = f->probe(*component);
  }
  Trace::Emit("probe", {{"object", target->Path()}, {"field", args[2]}, {"value", value}});
  return true;
}

bool ScriptRunner::SetField(const std::vector<std::string>& args, std::string* error) {
  if (args.size() != 4) {
    *error = "usage: set TARGET Class.field JSON";
    return false;
  }
  std::string className, field;
  GameObject* target = ResolveFieldTarget(args[1], args[2], className, field, error);
  if (!target) return false;
  Component* component = nullptr;
  const FieldInfo* f = FindField(*target, className, field, component, error);
  if (!f) return false;
  const nlohmann::json value = nlohmann::json::parse(args[3], nullptr, false);
  if (value.is_discarded()) {
    *error = "set takes a JSON value, not " + args[3];
    return false;
  }
  // Read into a fresh component first: a value that does not fit leaves the
  // field as it was.
  ValueLoadContext ctx;
  const std::unique_ptr<Component> scratch =
      component->typeInfo()->create ? component->typeInfo()->create() : nullptr;
  if (scratch && (!f->load(*scratch, value, ctx) || !ctx.Finish())) {
    *error = args[2] + ": " + ctx.error();
    return false;
  }
  ValueLoadContext apply;
  f->load(*component, value, apply);
  apply.Finish();
  return true;
}

void ScriptRunner::QueueAction(std::function<bool(std::string*)> action) {
  Step step;
  step.kind = Step::Kind::Action;
  step.action = std::move(action);
  step.line = reader_.line();
  steps_.push_back(std::move(step));
}

void ScriptRunner::QueueFrames(int64_t n) {
  Step step;
  step.kind = Step::Kind::Frames;
  step.frames = n;
  step.line = reader_.line();
  steps_.push_back(std::move(step));
}

void ScriptRunner::QueueWait(double seconds) {
  Step step;
  step.kind = Step::Kind::Wait;
  step.seconds = seconds;
  step.line = reader_.line();
  steps_.push_back(std::move(step));
}

// A wait counts game time. Frames in which game time stood still (time scale 0,
// or the app in the background) count with the script's own step instead, so a
// wait always ends.
bool ScriptRunner::WaitIsOver(Step& wait) {
  Scene* scene = session_.scene();
  if (!scene || wait.seconds <= 0) return true;
  const double now = scene->clock().time();
  if (!wait.started) {
    wait.started = true;
    wait.startTime = wait.lastTime = now;
  } else if (now == wait.lastTime) {
    wait.stoppedTime += session_.fixedStep();
  }
  wait.lastTime = now;
  return TimeHasPassed(now + wait.stoppedTime, wait.startTime, wait.seconds);
}

bool ScriptRunner::Queue(const std::vector<std::string>& args, std::string* error) {
  Scene* scene = session_.scene();
  if (!scene) {
    *error = "no scene is running";
    return false;
  }
  const std::string& command = args[0];
  auto need = [&](size_t n, const char* usage) {
    if (args.size() == n) return true;
    *error = std::string("usage: ") + usage;
    return false;
  };
  auto input = [this]() -> EventSystem* {
    Scene* s = session_.scene();
    return s ? &s->System<EventSystem>() : nullptr;
  };
  auto onOff = [&](const std::string& word, bool& out) {
    if (word != "on" && word != "off") {
      *error = command + " takes on or off, not " + word;
      return false;
    }
    out = word == "on";
    return true;
  };
  double number = 0;
  if (command == "wait") {
    if (!need(2, "wait SECONDS")) return false;
    if (!ParseScriptNumber(args[1], number) || number < 0 || number > kMaxWaitSeconds) {
      *error = "wait takes seconds from 0 to " + std::to_string(static_cast<int>(kMaxWaitSeconds)) +
               ", not " + args[1];
      return false;
    }
    QueueWait(number);
  } else if (command == "frames") {
    if (!need(2, "frames N")) return false;
    if (!ParseScriptNumber(args[1], number) || !NumberFits<int64_t>(number) || number < 0 ||
        number > static_cast<double>(kMaxFrames)) {
      *error = "frames takes a whole number from 0 to " + std::to_string(kMaxFrames) + ", not " +
               args[1];
      return false;
    }
    QueueFrames(static_cast<int64_t>(number));
  } else if (command == "press" || command == "click") {
    if (!need(2, "press|click TARGET")) return false;
    GameObject* target = ResolveTarget(args[1], error);
    if (!target) return false;
    input()->PointerDown(target);
    QueueFrames(1);
    if (command == "click") {
      QueueAction([input](std::string*) {
        if (EventSystem* events = input()) events->PointerUp();
        return true;
      });
      QueueFrames(1);
    }
  } else if (command == "release") {
    if (!need(1, "release")) return false;
    input()->PointerUp();
    QueueFrames(1);
  } else if (command == "touch" || command == "move") {
    if (args.size() != 3 && args.size() != 4) {
      *error = "usage: " + command + " X Y [FINGER]";
      return false;
    }
    double x = 0, y = 0;
    if (!ParseScriptNumber(args[1], x) || !ParseScriptNumber(args[2], y) || !NumberFits<float>(x) ||
        !NumberFits<float>(y)) {
      *error = command + " takes a screen position in pixels, not " + args[1] + " " + args[2];
      return false;
    }
    int finger = 0;
    if (args.size() == 4 && !ParseFinger(args[3], finger, error)) return false;
    fingers_[finger] = {static_cast<float>(x), static_cast<float>(y)};
    if (command == "touch")
      input()->PointerDownAt(fingers_[finger].x, fingers_[finger].y, finger);
    else
      input()->PointerMoveAt(fingers_[finger].x, fingers_[finger].y, finger);
    QueueFrames(1);
  } else if (command == "lift") {
    if (args.size() != 1 && args.size() != 2 && args.size() != 4) {
      *error = "usage: lift [FINGER [X Y]]";
      return false;
    }
    int finger = 0;
    if (args.size() >= 2 && !ParseFinger(args[1], finger, error)) return false;
    if (args.size() == 4) {
      double x = 0, y = 0;
      if (!ParseScriptNumber(args[2], x) || !ParseScriptNumber(args[3], y) ||
          !NumberFits<float>(x) || !NumberFits<float>(y)) {
        *error = "lift takes a screen position in pixels, not " + args[2] + " " + args[3];
        return false;
      }
      fingers_[finger] = {static_cast<float>(x), static_cast<float>(y)};
    }
    input()->PointerUpAt(fingers_[finger].x, fingers_[finger].y, finger);
    QueueFrames(1);
  } else if (command == "key") {
    if (!need(3, "key NAME down|up")) return false;
    if (args[2] != "down" && args[2] != "up") {
      *error = "key takes down or up, not " + args[2];
      return false;
    }
    if (args[2] == "down")
      scene->System<KeyboardSystem>().KeyDown(args[1]);
    else
      scene->System<KeyboardSystem>().KeyUp(args[1]);
    QueueFrames(1);
  } else if (command == "snapshot") {
    if (!need(2, "snapshot FILE")) return false;
    return session_.Snapshot(args[1], error);
  } else if (command == "toggle") {
    if (!need(3, "toggle TARGET on|off")) return false;
    bool on = false;
    if (!onOff(args[2], on)) return false;
    GameObject* target = ResolveTarget(args[1], error);
    if (!target) return false;
    auto* toggle = target->GetComponent<Toggle>();
    if (!toggle) {
      *error = "no Toggle on " + target->Path();
      return false;
    }
    input()->TapToggle(toggle, on);
    QueueFrames(1);
  } else if (command == "slide") {
    if (!need(3, "slide TARGET VALUE")) return false;
    if (!ParseScriptNumber(args[2], number) || !NumberFits<float>(number)) {
      *error = "slide takes a number, not " + args[2];
      return false;
    }
    GameObject* target = ResolveTarget(args[1], error);
    if (!target) return false;
    auto* slider = target->GetComponent<Slider>();
    if (!slider) {
      *error = "no Slider on " + target->Path();
      return false;
    }
    input()->DragSlider(slider, static_cast<float>(number));
    QueueFrames(1);
  } else if (command == "call") {
    return Call(args, error);
  } else if (command == "get") {
    return Probe(args, error);
  } else if (command == "set") {
    return SetField(args, error);
  } else if (command == "destroy") {
    if (!need(2, "destroy TARGET")) return false;
    GameObject* target = ResolveTarget(args[1], error);
    if (!target) return false;
    scene->Destroy(target);
  } else if (command == "timescale") {
    if (!need(2, "timescale S")) return false;
    if (!ParseScriptNumber(args[1], number) || number < 0 || number > 100) {
      *error = "timescale takes a number from 0 to 100, not " + args[1];
      return false;
    }
    scene->clock().SetTimeScale(number);
  } else if (command == "background") {
    if (!need(2, "background on|off")) return false;
    bool on = false;
    if (!onOff(args[1], on)) return false;
    session_.SetBackground(on);
  } else if (command == "echo") {
    std::string text;
    for (size_t i = 1; i < args.size(); ++i) text += (i > 1 ? " " : "") + args[i];
    Trace::Emit("mark", {{"text", text}});
  } else if (command == "restart") {
    if (!need(1, "restart")) return false;
    return session_.Restart(error);
  } else {
    *error = "unknown command " + command;
    return false;
  }
  return true;
}

void ScriptRunner::Fail(int line, const std::string& why) {
  if (error_.empty()) error_ = reader_.MessageAt(line, why);
  steps_.clear();
  done_ = true;
}

void ScriptRunner::Play(std::istream& script, std::string scriptName) {
  reader_.Start(script, std::move(scriptName));
  steps_.clear();
  error_.clear();
  done_ = false;
}

bool ScriptRunner::BeforeFrame() {
  while (!done_) {
    if (steps_.empty()) {
      std::vector<std::string> args;
      std::string why;
      if (!reader_.Next(args, &why)) {
        if (!why.empty()) Fail(reader_.line(), why);
        done_ = true;
        break;
      }
      if (!Queue(args, &why)) Fail(reader_.line(), why);
      continue;
    }
    Step& step = steps_.front();
    switch (step.kind) {
      case Step::Kind::Action: {
        std::string why;
        const int line = step.line;
        auto action = std::move(step.action);
        steps_.pop_front();
        if (!action(&why)) Fail(line, why);
        break;
      }
      case Step::Kind::Frames:
        if (step.frames <= 0) {
          steps_.pop_front();
          break;
        }
        --step.frames;
        return true;
      case Step::Kind::Wait:
        if (WaitIsOver(step)) {
          steps_.pop_front();
          break;
        }
        return true;
    }
  }
  return false;
}

bool ScriptRunner::DriveToEnd(std::string* error) {
  ScriptRunner* previous = session_.script();
  session_.AttachScript(this);
  while (!done_) session_.Step(session_.fixedStep());
  session_.AttachScript(previous);
  if (failed() && error) *error = error_;
  return !failed();
}

bool ScriptRunner::Run(std::istream& script, const std::string& scriptName, std::string* error) {
  Play(script, scriptName);
  return DriveToEnd(error);
}

bool ScriptRunner::RunLine(const std::string& line, std::string* error) {
  ownText_.clear();
  ownText_.str(line);
  Play(ownText_, "line");
  const bool ok = DriveToEnd(error);
  // Only the reason: the caller knows which line it gave.
  if (!ok && error && error->rfind("line:1: ", 0) == 0) error->erase(0, 8);
  return ok;
}

}  // namespace eng
