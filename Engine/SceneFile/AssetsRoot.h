#pragma once
// The folder that holds the authored data: Scenes/, Prefabs/, Animations/, Data/. The app
// takes it from the scene it loads (the scene file's folder's parent); tests set their own.
#include <filesystem>

namespace eng {

void SetAssetsRoot(std::filesystem::path root);
const std::filesystem::path& AssetsRoot();

}  // namespace eng
