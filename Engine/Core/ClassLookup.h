#pragma once
// Finding "the" component of a registered class by its name, as scripts and trace watches
// name a manager: "@SoundManager".
#include <string_view>

namespace eng {

class Component;
class Scene;

// The class's published `instance` when it has one, else the first live component of that
// class in scene order, shown objects before hidden ones; null when there is none.
Component* FindManager(const Scene& scene, std::string_view className);

}  // namespace eng
