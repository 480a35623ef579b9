#include "Engine/Anim/AnimatorControllerFile.h"

#include <filesystem>
#include <initializer_list>
#include <map>

#include "Engine/Anim/LoadProblem.h"
#include "Engine/Core/Log.h"
#include "Engine/Resources/Resources.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/Storage/RegularFile.h"

namespace eng {

namespace {
using nlohmann::json;

// Reads the file's JSON into a description; the compiler checks what the names and numbers
// mean. Each reader stops at the first problem and names its key.
class DescReader {
 public:
  explicit DescReader(std::string* problem) : problem_(problem) {}

  bool Controller(const json& root, AnimatorControllerDesc& desc) {
    if (!Fields(root, "", {"clips", "states", "default", "transitions"})) return false;
    if (!root.contains("clips") || !root["clips"].is_object())
      return Fail("clips", "expected an object of clips by name");
    for (const auto& [name, clip] : root["clips"].items()) {
      desc.clips.push_back({});
      desc.clips.back().name = name;
      if (!Clip(clip, "clips." + name, desc.clips.back())) return false;
    }
    if (!List(root, "states", true)) return false;
    for (size_t i = 0; i < root["states"].size(); ++i) {
      desc.states.push_back({});
      if (!State(root["states"][i], Index("states", i), desc.states.back())) return false;
    }
    if (root.contains("default") && !Text(root["default"], "default", desc.defaultState))
      return false;
    if (!List(root, "transitions", false)) return false;
    for (size_t i = 0; root.contains("transitions") && i < root["transitions"].size(); ++i) {
      desc.transitions.push_back({});
      if (!Transition(root["transitions"][i], Index("transitions", i), desc.transitions.back()))
        return false;
    }
    return true;
  }

 private:
  bool Fail(const std::string& key, const std::string& why) const {
    return problem_.Fail(key, why);
  }

  static std::string Index(const std::string& key, size_t i) {
    return key + "[" + std::to_string(i) + "]";
  }
  static std::string Field(const std::string& key, const std::string& field) {
    return key.empty() ? field : key + "." + field;
  }

  // An object whose keys are all known: a misspelt key is a mistake, not something to skip.
  bool Fields(const json& j, const std::string& key, std::initializer_list<const char*> known) {
    if (!j.is_object()) return Fail(key.empty() ? "(file)" : key, "expected an object");
    for (const auto& [name, value] : j.items()) {
      bool ok = false;
      for (const char* k : known) ok = ok || name == k;
      if (!ok) return Fail(Field(key, name), "unknown key");
    }
    return true;
  }

  bool List(const json& j, const char* field, bool required) {
    if (!j.contains(field)) return !required || Fail(field, "missing");
    return j[field].is_array() || Fail(field, "expected a list");
  }

  bool Number(const json& j, const std::string& key, double& out) {
    if (!j.is_number()) return Fail(key, "expected a number");
    out = j.get<double>();
    return true;
  }
  bool Bool(const json& j, const std::string& key, bool& out) {
    if (!j.is_boolean()) return Fail(key, "expected true or false");
    out = j.get<bool>();
    return true;
  }
  bool Text(const json& j, const std::string& key, std::string& out) {
    if (!j.is_string()) return Fail(key, "expected text");
    out = j.get<std::string>();
    return true;
  }

  bool Clip(const json& j, const std::string& key, AnimationClip& clip) {
    if (!Fields(j, key, {"length", "loop", "tracks", "events"})) return false;
    if (!j.contains("length")) return Fail(Field(key, "length"), "missing");
    if (!Number(j["length"], Field(key, "length"), clip.length)) return false;
    if (j.contains("loop") && !Bool(j["loop"], Field(key, "loop"), clip.loop)) return false;
    for (const char* list : {"tracks", "events"})
      if (j.contains(list) && !j[list].is_array()) return Fail(Field(key, list), "expected a list");
    for (size_t i = 0; j.contains("tracks") && i < j["tracks"].size(); ++i) {
      clip.tracks.push_back({});
      if (!Track(j["tracks"][i], Index(Field(key, "tracks"), i), clip.tracks.back())) return false;
    }
    for (size_t i = 0; j.contains("events") && i < j["events"].size(); ++i) {
      clip.events.push_back({});
      if (!Event(j["events"][i], Index(Field(key, "events"), i), clip.events.back())) return false;
    }
    return true;
  }

  bool Track(const json& j, const std::string& key, AnimationTrack& track) {
    if (!Fields(j, key, {"path", "property", "keys"})) return false;
    if (j.contains("path") && !Text(j["path"], Field(key, "path"), track.path)) return false;
    std::string property;
    if (!j.contains("property")) return Fail(Field(key, "property"), "missing");
    if (!Text(j["property"], Field(key, "property"), property)) return false;
    const AnimPropertyInfo* info = FindProperty(property);
    if (!info)
      return Fail(Field(key, "property"),
                  "unknown property \"" + property + "\" (one of " + PropertyNames() + ")");
    track.property = info->property;
    if (!j.contains("keys") || !j["keys"].is_array())
      return Fail(Field(key, "keys"), "expected a list of [time, value]");
    for (size_t i = 0; i < j["keys"].size(); ++i) {
      track.keys.push_back({});
      if (!Key(j["keys"][i], Index(Field(key, "keys"), i), *info, track.keys.back())) return false;
    }
    return true;
  }

  // [time, number], [time, [r, g, b, a]] for a colour, [time, true/false] for shown.
  bool Key(const json& j, const std::string& key, const AnimPropertyInfo& info, AnimationKey& out) {
    const char* shape = info.property == AnimProperty::Color   ? "expected [time, [r, g, b, a]]"
                        : info.property == AnimProperty::Shown ? "expected [time, true/false]"
                                                               : "expected [time, number]";
    if (!j.is_array() || j.size() != 2) return Fail(key, shape);
    if (!Number(j[0], key + "[0]", out.time)) return false;
    const json& v = j[1];
    if (info.property == AnimProperty::Shown) {
      bool shown = false;
      if (!Bool(v, key + "[1]", shown)) return false;
      out.value[0] = shown ? 1.f : 0.f;
      return true;
    }
    if (info.property == AnimProperty::Color) {
      if (!v.is_array() || v.size() != 4) return Fail(key + "[1]", "expected [r, g, b, a]");
      for (size_t c = 0; c < 4; ++c)
        if (!Float(v[c], Index(key + "[1]", c), out.value[c])) return false;
      return true;
    }
    return Float(v, key + "[1]", out.value[0]);
  }

  bool Float(const json& j, const std::string& key, float& out) {
    double d = 0;
    if (!Number(j, key, d)) return false;
    out = static_cast<float>(d);
    return true;
  }

  bool Event(const json& j, const std::string& key, AnimationEvent& event) {
    if (!Fields(j, key, {"time", "op", "arg"})) return false;
    if (!j.contains("time")) return Fail(Field(key, "time"), "missing");
    if (!Number(j["time"], Field(key, "time"), event.time)) return false;
    if (!j.contains("op")) return Fail(Field(key, "op"), "missing");
    if (!Text(j["op"], Field(key, "op"), event.operation)) return false;
    if (!j.contains("arg")) return true;
    const json& a = j["arg"];
    if (a.is_boolean()) event.argument = a.get<bool>();
    else if (a.is_number()) event.argument = a.get<double>();
    else if (a.is_string()) event.argument = a.get<std::string>();
    else return Fail(Field(key, "arg"), "expected a number, true/false or text");
    return true;
  }

  bool State(const json& j, const std::string& key, AnimatorStateDesc& state) {
    if (!Fields(j, key, {"name", "clip"})) return false;
    for (auto [field, out] : {std::pair{"name", &state.name}, std::pair{"clip", &state.clip}}) {
      if (!j.contains(field)) return Fail(Field(key, field), "missing");
      if (!Text(j[field], Field(key, field), *out)) return false;
    }
    return true;
  }

  bool Transition(const json& j, const std::string& key, AnimatorTransitionDesc& t) {
    if (!Fields(j, key, {"from", "to", "trigger", "onEnd", "toSelf"})) return false;
    for (auto [field, out] : {std::pair{"from", &t.from}, std::pair{"to", &t.to}}) {
      if (!j.contains(field)) return Fail(Field(key, field), "missing");
      if (!Text(j[field], Field(key, field), *out)) return false;
    }
    if (j.contains("trigger") && !Text(j["trigger"], Field(key, "trigger"), t.trigger))
      return false;
    if (j.contains("onEnd") && !Bool(j["onEnd"], Field(key, "onEnd"), t.onEnd)) return false;
    if (j.contains("toSelf") && !Bool(j["toSelf"], Field(key, "toSelf"), t.toSelf)) return false;
    return true;
  }

  LoadProblem problem_;
};

std::map<std::string, AnimatorControllerPtr>& Cache() {
  static std::map<std::string, AnimatorControllerPtr> cache;
  return cache;
}

AnimatorControllerPtr LoadUncached(const std::string& name, const std::string& file,
                                   std::string& error) {
  std::string text;
  if (!ReadRegularFile(file, kAnimationFileMaxBytes, &text, &error)) return nullptr;
  std::string problem;
  AnimatorControllerPtr c = ParseAnimatorController(text, name, &problem);
  if (!c) error = file + ": " + problem;
  return c;
}
}  // namespace

AnimatorControllerPtr ParseAnimatorController(std::string_view text, std::string name,
                                              std::string* problem) {
  const json root = json::parse(text.begin(), text.end(), nullptr, false, true);
  if (root.is_discarded()) {
    if (problem) *problem = "(file): not valid JSON";
    return nullptr;
  }
  AnimatorControllerDesc desc;
  desc.name = std::move(name);
  if (!DescReader(problem).Controller(root, desc)) return nullptr;
  return CompileAnimatorController(std::move(desc), problem);
}

AnimatorControllerPtr LoadAnimatorController(const std::string& name, std::string* error) {
  std::string why;
  AnimatorControllerPtr c;
  if (!ResourceStore::IsSafePath(name)) {
    why = "animation controller name \"" + name + "\" must be a path inside Animations/";
  } else {
    const std::string file = (AssetsRoot() / "Animations" / (name + ".json")).string();
    auto& cache = Cache();
    if (auto it = cache.find(file); it != cache.end()) return it->second;
    c = LoadUncached(name, file, why);
    if (c) cache.emplace(file, c);
  }
  if (!c) {
    if (error) *error = why;
    else Log::Error(why);
  }
  return c;
}

bool FieldCodec<AnimatorControllerPtr>::Load(AnimatorControllerPtr& out, const json& j,
                                             LoadContext& ctx) {
  out.reset();
  if (j.is_null()) return true;
  if (!j.is_string()) {
    ctx.Error("expected the name of an animation controller, or null");
    return false;
  }
  std::string error;
  out = LoadAnimatorController(j.get<std::string>(), &error);
  if (!out) ctx.Error(error);
  return out != nullptr;
}

json FieldCodec<AnimatorControllerPtr>::Probe(const AnimatorControllerPtr& c) {
  if (!c) return nullptr;
  return c->name();
}

}  // namespace eng
