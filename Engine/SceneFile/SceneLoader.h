#pragma once
// Reads scene files (Assets/Scenes/*.scene.json) and template files
// (Assets/Prefabs/*.prefab.json): JSON with comments. A bad file never half-loads: the load
// fails with one message naming the file, the object path and the key, and the scene is
// left empty.
//
// Scene file: {"sortingLayers": ["Default", ...], "objects": [NODE, ...]}
// Template file: one NODE, its root.
// A scene may split its tree over several files: {"include": "Scenes/Main/Device.json"}
// stands for the node (or list of nodes) in that file, as if written in its place. Only
// scene files include: a template is one file, and an include in it is refused.
// NODE: {"name": "Device", "active": true, "position": [x, y, z], "rotation": [x, y, z],
//        "scale": [x, y, z], "components": [{"type": "SpriteRenderer", "enabled": true,
//        FIELD: VALUE, ...}], "children": [NODE, ...]}
// References by path: "/A/B" from the scene root; inside a template "." is its root and
// "./A/B" a descendant; "prefab:Name" names the template Assets/Prefabs/Name.prefab.json.
#include <cstddef>
#include <filesystem>
#include <string>

namespace eng {

class Scene;
class GameObject;

// What one load may build and read, so that a file nested thousands of levels deep or
// includes that multiply cannot exhaust the stack, the memory or the patience of the user.
// Each limit reached fails the load with its own message naming the file and the path. The
// defaults are far above the app's own scene (about 150 objects, 6 levels, 12 includes).
struct SceneLimits {
  int depth = 64;            // objects nested under one another, from a root
  int objects = 100000;      // objects built by the load, its templates' included
  int includes = 1000;       // includes followed
  int templateChain = 16;    // templates naming templates naming templates...
  size_t bytes = 32u << 20;  // read over every file of the load (each file: kSceneFileMaxBytes)
};

// Loads `file` into an empty, not yet playing scene. Templates come from AssetsRoot().
bool LoadScene(Scene& scene, const std::filesystem::path& file, std::string* error,
               const SceneLimits& limits = {});

// Loads (once per scene) the template of that name into the scene's templates.
GameObject* LoadTemplate(Scene& scene, const std::string& name, std::string* error,
                         const SceneLimits& limits = {});

}  // namespace eng
