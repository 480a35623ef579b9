#pragma once
// Reads scene files (Assets/Scenes/*.scene.json) and template files
// (Assets/Prefabs/*.prefab.json): JSON with comments. A bad file never half-loads: the load
// fails with one message naming the file, the object path and the key, and the scene is
// left empty.
//
// Scene file: {"sortingLayers": ["Default", ...], "objects": [NODE, ...]}
// Template file: one NODE, its root.
// A scene may split its tree over several files: {"include": "Scenes/Main/Device.json"}
// stands for the node (or list of nodes) in that file, as if written in its place.
// NODE: {"name": "Device", "active": true, "position": [x, y, z], "rotation": [x, y, z],
//        "scale": [x, y, z], "components": [{"type": "SpriteRenderer", "enabled": true,
//        FIELD: VALUE, ...}], "children": [NODE, ...]}
// References by path: "/A/B" from the scene root; inside a template "." is its root and
// "./A/B" a descendant; "prefab:Name" names the template Assets/Prefabs/Name.prefab.json.
#include <filesystem>
#include <string>

namespace eng {

class Scene;
class GameObject;

// Loads `file` into an empty, not yet playing scene. Templates come from AssetsRoot().
bool LoadScene(Scene& scene, const std::filesystem::path& file, std::string* error);

// Loads (once per scene) the template of that name into the scene's templates.
GameObject* LoadTemplate(Scene& scene, const std::string& name, std::string* error);

}  // namespace eng
