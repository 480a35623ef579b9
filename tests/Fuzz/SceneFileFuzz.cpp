// The scene and template loader, with no filter of depth or size here: the limits belong to
// the loader. The input is the scene file, a part it may include, a template it may name
// ("prefab:Fuzz") and an animation controller ("controller": "Fuzz"), all at once.
#include <cstdint>
#include <cstdlib>

#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "Engine/Session/EngineTypes.h"
#include "tests/Fuzz/FuzzScratch.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  eng::RegisterEngineTypes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  eng::fuzz::Clean();
  eng::SetAssetsRoot(eng::fuzz::Scratch());
  const auto scene = eng::fuzz::Put("Scenes/Fuzz.scene.json", data, size);
  eng::fuzz::Put("Scenes/Part.json", data, size);
  eng::fuzz::Put("Prefabs/Fuzz.prefab.json", data, size);
  eng::fuzz::Put("Animations/Fuzz.json", data, size);
  eng::LogCapture log;
  {
    eng::Scene s;
    std::string error;
    if (!eng::LoadScene(s, scene, &error) && error.empty()) std::abort();
  }
  {
    eng::Scene s;
    std::string error;
    if (!eng::LoadTemplate(s, "Fuzz", &error) && error.empty()) std::abort();
  }
  return 0;
}
