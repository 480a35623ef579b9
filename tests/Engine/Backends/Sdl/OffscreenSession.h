#pragma once
// What the window tests that drive the default scene share: the window opened on SDL's
// offscreen driver with no sound device, and the session's options for the default scene.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Session/AppSession.h"

namespace eng::test {

// False with why where this machine gives no GL ES 2 context.
inline bool OpenOffscreen(SdlPlatform& platform, int width, int height, std::string* error) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SdlWindowOptions window;
  window.width = width;
  window.height = height;
  window.vsync = false;
  return platform.Open(window, error);
}

inline SessionOptions DefaultSceneOptions(const std::filesystem::path& data) {
  SessionOptions options;
  options.scene = std::string(RISEEYE_SOURCE_DIR) + "/Assets/Scenes/Main.scene.json";
  options.resources = RISEEYE_RESOURCE_DIR;
  options.dataDir = data;
  return options;
}

}  // namespace eng::test
