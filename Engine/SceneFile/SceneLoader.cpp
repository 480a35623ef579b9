#include "Engine/SceneFile/SceneLoader.h"

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "Engine/Core/Component.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Transform.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Storage/RegularFile.h"

namespace eng {

namespace {

using nlohmann::json;

// Where in the file we are, for messages.
struct Location {
  std::string file;
  std::string object;
  std::string component;
  std::string key;
  std::string Describe() const {
    std::string s = object.empty() ? "(file)" : object;
    if (!component.empty()) s += ": component " + component;
    if (!key.empty()) s += ": key \"" + key + "\"";
    return s;
  }
};

// What the files of one load have used of its limits so far.
struct LoadBudget {
  SceneLimits limits;
  std::set<std::string> loadingTemplates;  // the chain of templates being built
  int objects = 0;
  int includes = 0;
  size_t bytes = 0;
};

bool ReadJsonFile(const std::filesystem::path& file, json& out, std::string* error) {
  std::string text;
  if (!ReadRegularFile(file, kSceneFileMaxBytes, &text, error)) return false;
  out = json::parse(text, nullptr, false, true);
  if (out.is_discarded()) {
    *error = file.string() + ": not valid JSON";
    return false;
  }
  return true;
}

class FileContext : public LoadContext {
 public:
  FileContext(Scene& scene, std::string file, LoadBudget& budget, bool isTemplate)
      : scene_(scene), file_(std::move(file)), budget_(budget), isTemplate_(isTemplate) {}

  void Error(const std::string& message) override {
    if (failed_) return;
    failed_ = true;
    message_ = (at.file.empty() ? file_ : at.file) + ": " + at.Describe() + ": " + message;
  }
  void Defer(std::function<void(LoadContext&)> fixup) override {
    fixups_.push_back({std::move(fixup), at});
  }
  GameObject* ResolveObject(std::string_view path) override {
    GameObject* found = nullptr;
    if (templateRoot_) {
      if (path == ".") found = templateRoot_;
      else if (path.rfind("./", 0) == 0) found = templateRoot_->Find(path.substr(2));
      else {
        Error("a template refers to its own objects as \".\" or \"./Child\", not \"" +
              std::string(path) + "\"");
        return nullptr;
      }
    } else {
      if (path.empty() || path[0] != '/') {
        Error("object path \"" + std::string(path) + "\" must start with /");
        return nullptr;
      }
      found = scene_.FindPath(path);
    }
    if (!found) Error("no object at \"" + std::string(path) + "\"");
    return found;
  }
  GameObject* ResolveTemplate(std::string_view name) override {
    std::string why;
    GameObject* t = LoadTemplateInto(std::string(name), &why);
    if (!t) Error("template \"" + std::string(name) + "\": " + why);
    return t;
  }
  std::string TypeNameOf(const std::type_info& type) const override {
    const TypeInfo* t = TypeRegistry::Get().Find(std::type_index(type));
    return t ? t->name : std::string("component");
  }

  bool RunFixups() {
    for (size_t i = 0; i < fixups_.size() && !failed_; ++i) {
      at = fixups_[i].where;
      fixups_[i].fn(*this);
    }
    return !failed_;
  }

  GameObject* LoadTemplateInto(const std::string& name, std::string* error);
  // `depth` counts from 1 for a root; a node deeper than the limit fails the load.
  std::unique_ptr<GameObject> BuildNode(const json& node, const std::string& parentPath, int depth);
  // A node, or {"include": "Scenes/Part.json"}: the nodes of another file in its place.
  bool BuildNodes(const json& node, const std::string& parentPath, int depth,
                  std::vector<std::unique_ptr<GameObject>>& out);
  // A file of this load, counted against its byte budget.
  bool ReadFile(const std::filesystem::path& file, json& out, std::string* error);
  bool BuildComponent(GameObject& object, const json& spec);

  bool failed() const { return failed_; }
  const std::string& message() const { return message_; }
  void SetTemplateRoot(GameObject* root) { templateRoot_ = root; }

  Location at;

 private:
  struct Fixup {
    std::function<void(LoadContext&)> fn;
    Location where;
  };
  Scene& scene_;
  std::string file_;
  LoadBudget& budget_;
  const bool isTemplate_;
  GameObject* templateRoot_ = nullptr;
  int includeDepth_ = 0;
  std::vector<Fixup> fixups_;
  bool failed_ = false;
  std::string message_;
};

bool FileContext::ReadFile(const std::filesystem::path& file, json& out, std::string* error) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  if (!ec && size > budget_.limits.bytes - std::min(budget_.bytes, budget_.limits.bytes)) {
    *error = file.string() + ": the scene reads more than " + std::to_string(budget_.limits.bytes) +
             " bytes with its includes and templates";
    return false;
  }
  if (!ReadJsonFile(file, out, error)) return false;
  budget_.bytes += ec ? 0 : static_cast<size_t>(size);
  return true;
}

bool ReadVec3(const json& node, const char* key, Vec3& out, FileContext& ctx) {
  if (!node.contains(key)) return true;
  ctx.at.key = key;
  const bool ok = FieldCodec<Vec3>::Load(out, node[key], ctx);
  ctx.at.key.clear();
  return ok;
}

bool FileContext::BuildComponent(GameObject& object, const json& spec) {
  at.component.clear();
  at.key.clear();
  if (!spec.is_object() || !spec.contains("type") || !spec["type"].is_string()) {
    Error("each component needs a \"type\"");
    return false;
  }
  const std::string typeName = spec["type"].get<std::string>();
  at.component = typeName;
  const TypeInfo* type = TypeRegistry::Get().Find(typeName);
  if (!type || !type->create) {
    Error("unknown component type");
    return false;
  }
  Component* component = object.AddComponent(type->create());
  for (auto it = spec.begin(); it != spec.end(); ++it) {
    if (it.key() == "type") continue;
    at.key = it.key();
    if (it.key() == "enabled") {
      if (!it.value().is_boolean()) {
        Error("expected true or false");
        return false;
      }
      component->SetEnabled(it.value().get<bool>());
      continue;
    }
    const FieldInfo* field = type->FindField(it.key());
    if (!field) {
      Error(typeName + " has no field of that name");
      return false;
    }
    if (!field->load(*component, it.value(), *this)) {
      if (!failed_) Error("bad value");
      return false;
    }
  }
  at.component.clear();
  at.key.clear();
  return true;
}

std::unique_ptr<GameObject> FileContext::BuildNode(const json& node, const std::string& parentPath,
                                                  int depth) {
  at = Location{at.file, parentPath.empty() ? "(root)" : parentPath, "", ""};
  // Building children calls this once per level: the limit keeps the stack bounded.
  if (depth > budget_.limits.depth) {
    Error("objects nest deeper than " + std::to_string(budget_.limits.depth) + " levels");
    return nullptr;
  }
  if (++budget_.objects > budget_.limits.objects) {
    Error("the scene builds more than " + std::to_string(budget_.limits.objects) + " objects");
    return nullptr;
  }
  if (!node.is_object() || !node.contains("name") || !node["name"].is_string()) {
    Error("each object needs a \"name\"");
    return nullptr;
  }
  const std::string name = node["name"].get<std::string>();
  const std::string path = parentPath + "/" + name;
  at.object = path;
  static const std::set<std::string> known = {"name",  "active",     "position", "rotation",
                                               "scale", "components", "children"};
  for (auto it = node.begin(); it != node.end(); ++it)
    if (!known.count(it.key())) {
      at.key = it.key();
      Error("unknown key of an object");
      return nullptr;
    }
  if (name.empty() || name.find('/') != std::string::npos) {
    Error("an object name must be non-empty and hold no /");
    return nullptr;
  }
  auto object = std::make_unique<GameObject>(name);
  if (node.contains("active")) {
    at.key = "active";
    if (!node["active"].is_boolean()) {
      Error("expected true or false");
      return nullptr;
    }
    object->SetActive(node["active"].get<bool>());
    at.key.clear();
  }
  Vec3 position{}, rotation{}, scale{1, 1, 1};
  if (!ReadVec3(node, "position", position, *this) || !ReadVec3(node, "rotation", rotation, *this) ||
      !ReadVec3(node, "scale", scale, *this))
    return nullptr;
  object->transform().SetLocalPosition(position);
  object->transform().SetLocalEulerAngles(rotation);
  object->transform().SetLocalScale(scale);
  if (node.contains("components")) {
    if (!node["components"].is_array()) {
      at.key = "components";
      Error("expected a list");
      return nullptr;
    }
    for (const auto& spec : node["components"]) {
      if (!BuildComponent(*object, spec)) return nullptr;
    }
  }
  if (node.contains("children")) {
    if (!node["children"].is_array()) {
      at.key = "children";
      Error("expected a list");
      return nullptr;
    }
    std::vector<std::unique_ptr<GameObject>> built;
    for (const auto& child : node["children"]) {
      if (!BuildNodes(child, path, depth + 1, built)) return nullptr;
      at = Location{at.file, path, "", ""};
    }
    for (auto& b : built) object->AdoptChild(std::move(b));
  }
  return object;
}

bool FileContext::BuildNodes(const json& node, const std::string& parentPath, int depth,
                             std::vector<std::unique_ptr<GameObject>>& out) {
  if (!node.is_object() || !node.contains("include")) {
    auto built = BuildNode(node, parentPath, depth);
    if (!built) return false;
    out.push_back(std::move(built));
    return true;
  }
  at = Location{at.file, parentPath.empty() ? "(root)" : parentPath, "", "include"};
  const json& name = node["include"];
  if (isTemplate_) {
    Error("a template is one file: includes are for scene files");
    return false;
  }
  if (node.size() != 1 || !name.is_string()) {
    Error("an include is {\"include\": \"Scenes/Part.json\"} inside a scene file");
    return false;
  }
  const std::string relative = name.get<std::string>();
  if (relative.empty() || relative[0] == '/' || relative.find("..") != std::string::npos) {
    Error("an include names a file under the assets folder");
    return false;
  }
  if (++includeDepth_ > 8) {
    Error("includes nest too deeply");
    return false;
  }
  if (++budget_.includes > budget_.limits.includes) {
    Error("the scene follows more than " + std::to_string(budget_.limits.includes) + " includes");
    return false;
  }
  const std::filesystem::path file = AssetsRoot() / relative;
  json doc;
  std::string why;
  if (!ReadFile(file, doc, &why)) {
    Error(why);
    return false;
  }
  const std::string outerFile = at.file;
  at.file = file.string();
  bool ok = true;
  if (doc.is_array()) {
    for (const auto& n : doc)
      if (!(ok = BuildNodes(n, parentPath, depth, out))) break;
  } else {
    ok = BuildNodes(doc, parentPath, depth, out);
  }
  if (ok) at.file = outerFile;
  --includeDepth_;
  return ok;
}

GameObject* FileContext::LoadTemplateInto(const std::string& name, std::string* error) {
  for (const auto& t : scene_.templates())
    if (t->name() == name) return t.get();
  if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) {
    *error = "not a template name";
    return nullptr;
  }
  if (budget_.loadingTemplates.count(name)) {
    *error = "refers to itself through its own references";
    return nullptr;
  }
  // Each template named from inside a template nests one more load on the stack.
  if (static_cast<int>(budget_.loadingTemplates.size()) >= budget_.limits.templateChain) {
    *error = "templates name templates more than " + std::to_string(budget_.limits.templateChain) +
             " deep";
    return nullptr;
  }
  const std::filesystem::path file = AssetsRoot() / "Prefabs" / (name + ".prefab.json");
  json doc;
  if (!ReadFile(file, doc, error)) return nullptr;
  budget_.loadingTemplates.insert(name);
  FileContext ctx(scene_, file.string(), budget_, true);
  auto root = ctx.BuildNode(doc, "", 1);
  GameObject* placed = nullptr;
  if (root) {
    root->SetName(name);
    placed = scene_.AddTemplate(std::move(root));
    ctx.SetTemplateRoot(placed);
    ctx.RunFixups();
  }
  budget_.loadingTemplates.erase(name);
  if (ctx.failed()) {
    *error = ctx.message();
    return nullptr;
  }
  return placed;
}

}  // namespace

bool LoadScene(Scene& scene, const std::filesystem::path& file, std::string* error,
               const SceneLimits& limits) {
  LoadBudget budget{limits, {}, 0, 0, 0};
  FileContext ctx(scene, file.string(), budget, false);
  std::string why;
  json doc;
  if (!ctx.ReadFile(file, doc, &why)) {
    if (error) *error = why;
    return false;
  }
  auto fail = [&](const std::string& message) {
    scene.Clear();
    if (error) *error = message;
    return false;
  };
  if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
    return fail(file.string() + ": (file): expected {\"sortingLayers\": [...], \"objects\": [...]}");
  if (doc.contains("sortingLayers")) {
    const json& layers = doc["sortingLayers"];
    std::vector<std::string> names;
    bool ok = layers.is_array();
    for (const auto& l : layers) {
      if (!l.is_string()) ok = false;
      else names.push_back(l.get<std::string>());
    }
    if (!ok) return fail(file.string() + ": (file): key \"sortingLayers\": expected a list of names");
    scene.SetSortingLayers(std::move(names));
  }
  std::vector<std::unique_ptr<GameObject>> roots;
  for (const auto& node : doc["objects"])
    if (!ctx.BuildNodes(node, "", 1, roots)) return fail(ctx.message());
  for (auto& root : roots) scene.AddTree(std::move(root));
  if (!ctx.RunFixups()) return fail(ctx.message());
  return true;
}

GameObject* LoadTemplate(Scene& scene, const std::string& name, std::string* error,
                         const SceneLimits& limits) {
  LoadBudget budget{limits, {}, 0, 0, 0};
  FileContext ctx(scene, "", budget, false);
  std::string why;
  GameObject* t = ctx.LoadTemplateInto(name, &why);
  if (!t && error) *error = why;
  return t;
}

}  // namespace eng
