#include "Engine/Backends/Headless/ScriptRunner.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <sstream>

#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Trace.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Scene/TypeRegistry.h"
#include "Engine/UI/EventSystem.h"
#include "Engine/UI/Controls.h"

namespace eng {

namespace {

bool ParseNumber(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(out);
}

// A script word as the value a parameter of `kind` is checked against: a number, true or
// false, the word itself as text, or a JSON literal. Anything unreadable stays as text, so
// the parameter's check names what it takes.
Value ArgumentValue(const std::string& token, ArgKind kind) {
  double number;
  switch (kind) {
    case ArgKind::Bool:
      if (token == "true" || token == "false") return token == "true";
      break;
    case ArgKind::Int:
    case ArgKind::Float:
      if (ParseNumber(token, number)) return number;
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

// The first component of that class in scene order, shown objects before hidden ones.
Component* FirstOfClass(const Scene& scene, const std::string& className) {
  Component* hidden = nullptr;
  std::function<Component*(const GameObject&)> walk = [&](const GameObject& o) -> Component* {
    if (!o.IsAlive()) return nullptr;
    if (Component* c = FindComponentByClass(o, className)) {
      if (o.activeInHierarchy()) return c;
      if (!hidden) hidden = c;
    }
    for (const auto& child : o.children())
      if (Component* c = walk(*child)) return c;
    return nullptr;
  };
  for (const auto& root : scene.roots())
    if (Component* c = walk(*root)) return c;
  return hidden;
}

Component* ManagerOf(const Scene& scene, const std::string& className) {
  const TypeInfo* type = TypeRegistry::Get().Find(className);
  if (type && type->instance)
    if (Component* c = type->instance()) return c;
  return FirstOfClass(scene, className);
}

bool SplitDotted(const std::string& s, std::string& left, std::string& right) {
  const size_t dot = s.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == s.size()) return false;
  left = s.substr(0, dot);
  right = s.substr(dot + 1);
  return true;
}

}  // namespace

bool ScriptRunner::SplitArguments(const std::string& line, std::vector<std::string>& out,
                                  std::string* error) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) arg += line[i++];
        else arg += c;
      }
      if (!closed) {
        *error = "a quoted argument is not closed";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') arg += line[i++];
    }
    out.push_back(std::move(arg));
  }
  return true;
}

void ScriptRunner::RunFrames(int n) {
  for (int i = 0; i < n; ++i) session_.Frame();
}

void ScriptRunner::RunSeconds(double seconds) {
  Scene* scene = session_.scene();
  if (!scene) return;
  const double start = scene->clock().time();
  if (seconds <= 0) return;
  while (!TimeHasPassed(scene->clock().time(), start, seconds)) session_.Frame();
}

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
    Component* c = ManagerOf(*scene, className);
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

bool ScriptRunner::Probe(const std::vector<std::string>& args, std::string* error) {
  if (args.size() != 3) {
    *error = "usage: get TARGET Class.field";
    return false;
  }
  GameObject* target = ResolveTarget(args[1], error);
  if (!target) return false;
  std::string className, field;
  if (!SplitDotted(args[2], className, field)) {
    *error = "expected Class.field, not " + args[2];
    return false;
  }
  nlohmann::json value;
  if (className == "GameObject") {
    if (field == "activeSelf") value = target->activeSelf();
    else if (field == "activeInHierarchy") value = target->activeInHierarchy();
    else if (field == "name") value = target->name();
    else if (field == "childCount") value = target->ChildCount();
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
    // Read without making a private copy: probing must not change what it looks at.
    const Material& m = *renderer->sharedMaterials()[0];
    if (m.HasColor(field)) value = FieldCodec<Color>::Probe(m.GetColor(field));
    else if (m.HasFloat(field)) value = m.GetFloat(field);
    else {
      *error = "the material of " + target->Path() + " has no property " + field;
      return false;
    }
  } else {
    Component* component = FindComponentByClass(*target, className);
    if (!component) {
      *error = "no " + className + " on " + target->Path();
      return false;
    }
    const FieldInfo* f = component->typeInfo()->FindField(field);
    if (!f) {
      *error = className + " has no field " + field;
      return false;
    }
    value = f->probe(*component);
  }
  Trace::Emit("probe", {{"object", target->Path()}, {"field", args[2]}, {"value", value}});
  return true;
}

bool ScriptRunner::RunLine(const std::string& rawLine, std::string* error) {
  std::string line = rawLine;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::vector<std::string> args;
  {
    // A '#' starts a comment only where a word starts, so "#name" targets still work.
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') return true;
  }
  if (!SplitArguments(line, args, error)) return false;
  if (args.empty()) return true;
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
  double number = 0;
  if (command == "wait") {
    if (!need(2, "wait SECONDS")) return false;
    if (!ParseNumber(args[1], number) || number < 0) {
      *error = "wait takes seconds, not " + args[1];
      return false;
    }
    RunSeconds(number);
  } else if (command == "frames") {
    if (!need(2, "frames N")) return false;
    if (!ParseNumber(args[1], number) || number < 0 || std::floor(number) != number) {
      *error = "frames takes a whole number, not " + args[1];
      return false;
    }
    RunFrames(static_cast<int>(number));
  } else if (command == "press" || command == "click") {
    if (!need(2, "press|click TARGET")) return false;
    GameObject* target = ResolveTarget(args[1], error);
    if (!target) return false;
    auto& input = scene->System<EventSystem>();
    input.PointerDown(target);
    RunFrames(1);
    if (command == "click") {
      scene->System<EventSystem>().PointerUp();
      RunFrames(1);
    }
  } else if (command == "release") {
    if (!need(1, "release")) return false;
    scene->System<EventSystem>().PointerUp();
    RunFrames(1);
  } else if (command == "toggle") {
    if (!need(3, "toggle TARGET on|off")) return false;
    if (args[2] != "on" && args[2] != "off") {
      *error = "toggle takes on or off, not " + args[2];
      return false;
    }
    GameObject* target = ResolveTarget(args[1], error);
    if (!target) return false;
    auto* toggle = target->GetComponent<Toggle>();
    if (!toggle) {
      *error = "no Toggle on " + target->Path();
      return false;
    }
    scene->System<EventSystem>().TapToggle(toggle, args[2] == "on");
    RunFrames(1);
  } else if (command == "slide") {
    if (!need(3, "slide TARGET VALUE")) return false;
    if (!ParseNumber(args[2], number)) {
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
    scene->System<EventSystem>().DragSlider(slider, static_cast<float>(number));
    RunFrames(1);
  } else if (command == "call") {
    return Call(args, error);
  } else if (command == "get") {
    return Probe(args, error);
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

bool ScriptRunner::Run(std::istream& script, const std::string& scriptName, std::string* error) {
  std::string line;
  int number = 0;
  while (std::getline(script, line)) {
    ++number;
    std::string why;
    if (!RunLine(line, &why)) {
      if (error) *error = scriptName + ":" + std::to_string(number) + ": " + why;
      return false;
    }
  }
  return true;
}

}  // namespace eng
