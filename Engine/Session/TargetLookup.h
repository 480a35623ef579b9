#pragma once
// Finding what a script, a trace watch or a tool names in a running scene, by reflection:
// an object by a target ("/Path/From/Root", "#name", "@Class", "@Class.field",
// "@Class.field[i]"), a field of an object's component, a class's manager and its field,
// and the material an object draws with. Every reader here looks without changing what it
// looks at.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace eng {

class Component;
class GameObject;
class Material;
class Scene;
struct FieldInfo;

// The object `target` names; null with `error` set ("no object /A", "unknown class C", ...).
GameObject* FindTarget(const Scene& scene, const std::string& target, std::string* error);

// The class's manager (FindManager) and its field of that name; either may be null.
struct ManagerField {
  Component* component = nullptr;
  const FieldInfo* field = nullptr;
};
ManagerField FindManagerField(const Scene& scene, std::string_view className,
                              std::string_view field);

// The object's component of `className` and its field; null with `error` set when either
// is missing.
const FieldInfo* FindFieldOn(const GameObject& object, const std::string& className,
                             const std::string& field, Component*& component, std::string* error);

// The value of "Class.field" on the object, as a probe shows it: "GameObject.activeSelf"
// (activeInHierarchy, name, childCount), "Material.NAME" (a colour or a number of the
// material it draws with) or any registered component's field. False with `error` set.
bool ReadField(const GameObject& object, const std::string& className, const std::string& field,
               nlohmann::json& value, std::string* error);

// The first material the object's renderer draws with, read without asking for the
// renderer's own copy; null when it has none.
const Material* DrawnMaterial(const GameObject* object);

}  // namespace eng
