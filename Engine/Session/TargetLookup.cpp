/*
 * Resolves the text names of objects, fields and materials against a live scene. FindTarget
 * chooses the lookup by the target's first character, and '@' targets go on to FindByClass, which
 * reads a manager's field through its probe and follows the path found there. ReadField serves two
 * built-in names itself and leaves the rest to FindFieldOn. Failures come back as null or false
 * with a message, except in FindManagerField and DrawnMaterial, where null is the whole answer.
 */
#include "Engine/Session/TargetLookup.h"

#include <charconv>

#include "Engine/Core/ClassLookup.h"
#include "Engine/Core/Component.h"
#include "Engine/Core/FieldCodec.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Render/Renderer.h"

namespace eng {

namespace {

// "@Class.field[i]": the object the field (or its entry i) refers to.
GameObject* FindByClass(const Scene& scene, const std::string& target, std::string* error) {
  // "@Board.cells[2]" becomes className "Board", field "cells" and index 2; an index of -1 means
  // that none was given.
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
      // The text between the brackets: for "cells[2]" the size is 8 and the bracket at 5, so one
      // character from 6. The count cannot wrap below zero, because a field ending in ']' has at
      // least two characters from the '[' on.
      const std::string digits = field.substr(bracket + 1, field.size() - bracket - 2);
      auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
      // "[]" and a number too big for an int set ec, "[2x]" stops short of the end, and "[-1]"
      // parses but is negative.
      if (ec != std::errc() || p != digits.data() + digits.size() || index < 0) {
        *error = "bad index in target " + target;
        return nullptr;
      }
      field = field.substr(0, bracket);
    }
  }
  // Checked before the scene is searched, so that a misspelt class is told apart from a known one
  // that has no instance there.
  if (!TypeRegistry::Get().Find(className)) {
    *error = "unknown class " + className;
    return nullptr;
  }
  const ManagerField found = FindManagerField(scene, className, field);
  if (!found.component) {
    *error = "no " + className + " in the scene";
    return nullptr;
  }
  // With no field named, the target is the object that carries the manager itself.
  if (field.empty()) return found.component->gameObject();
  if (!found.field) {
    *error = className + " has no field " + field;
    return nullptr;
  }
  nlohmann::json value = found.field->probe(*found.component);
  if (index >= 0) {
    if (!value.is_array() || index >= static_cast<int>(value.size())) {
      *error = className + "." + field + " has no entry " + std::to_string(index);
      return nullptr;
    }
    // The json assignment takes its argument by value, so the entry is copied out before the array
    // that holds it is replaced.
    value = value[static_cast<size_t>(index)];
  }
  // An object reference is expected as a path string. A null, a number, or a whole array named
  // without an index ends here.
  if (!value.is_string()) {
    *error = className + "." + field + " refers to no object";
    return nullptr;
  }
  GameObject* object = scene.FindPath(value.get<std::string>());
  if (!object)
    *error = className + "." + field + " refers to " + value.get<std::string>() +
             ", which is not in the scene";
  return object;
}

}  // namespace

GameObject* FindTarget(const Scene& scene, const std::string& target, std::string* error) {
  if (target.empty()) {
    *error = "missing target";
    return nullptr;
  }
  GameObject* found = nullptr;
  if (target[0] == '/') {
    found = scene.FindPath(target);
  } else if (target[0] == '#') {
    found = scene.FindByName(target.substr(1));
  } else if (target[0] == '@') {
    // Returned directly because FindByClass has already set the more exact reason, which the
    // general message below would overwrite.
    return FindByClass(scene, target, error);
  } else {
    *error = "a target is /Path, #name, @Class or @Class.field, not " + target;
    return nullptr;
  }
  if (!found) *error = "no object " + target;
  return found;
}

ManagerField FindManagerField(const Scene& scene, std::string_view className,
                              std::string_view field) {
  ManagerField found;
  found.component = FindManager(scene, className);
  // Without a component there is no type to ask, so a null component always comes with a null
  // field.
  const TypeInfo* type = found.component ? found.component->typeInfo() : nullptr;
  found.field = type ? type->FindField(field) : nullptr;
  return found;
}

const FieldInfo* FindFieldOn(const GameObject& object, const std::string& className,
                             const std::string& field, Component*& component, std::string* error) {
  component = FindComponentByClass(object, className);
  if (!component) {
    *error = "no " + className + " on " + object.Path();
    return nullptr;
  }
  // `component` stays set when only the field is missing; the returned pointer is what tells
  // success.
  const FieldInfo* f = component->typeInfo()->FindField(field);
  if (!f) *error = className + " has no field " + field;
  return f;
}

bool ReadField(const GameObject& object, const std::string& className, const std::string& field,
               nlohmann::json& value, std::string* error) {
  // "GameObject" and "Material" are answered before any component is looked up, so these two names
  // never reach FindFieldOn.
  if (className == "GameObject") {
    if (field == "activeSelf")
      value = object.activeSelf();
    else if (field == "activeInHierarchy")
      value = object.activeInHierarchy();
    else if (field == "name")
      value = object.name();
    else if (field == "childCount")
      value = object.ChildCount();
    else {
      *error = "GameObject has no field " + field;
      return false;
    }
    return true;
  }
  if (className == "Material") {
    const Material* material = DrawnMaterial(&object);
    if (!material) {
      *error = "no material on " + object.Path();
      return false;
    }
    // A name that is both a colour and a float reads as the colour.
    if (material->HasColor(field))
      value = FieldCodec<Color>::Probe(material->GetColor(field));
    else if (material->HasFloat(field))
      value = material->GetFloat(field);
    else {
      *error = "the material of " + object.Path() + " has no property " + field;
      return false;
    }
    return true;
  }
  Component* component = nullptr;
  const FieldInfo* f = FindFieldOn(object, className, field, component, error);
  if (!f) return false;
  value = f->probe(*component);
  return true;
}

const Material* DrawnMaterial(const GameObject* object) {
  const Renderer* renderer = object ? object->GetComponent<Renderer>() : nullptr;
  // Only the first slot counts: if it is empty the answer is null, even when later slots are
  // filled.
  if (!renderer || renderer->sharedMaterials().empty() || !renderer->sharedMaterials()[0])
    return nullptr;
  return renderer->sharedMaterials()[0].get();
}

}  // namespace eng
