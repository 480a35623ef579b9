#include "Engine/SceneFile/AssetsRoot.h"

namespace eng {

namespace {
std::filesystem::path& Root() {
  static std::filesystem::path root = "Assets";
  return root;
}
}  // namespace

void SetAssetsRoot(std::filesystem::path root) { Root() = std::move(root); }
const std::filesystem::path& AssetsRoot() { return Root(); }

}  // namespace eng
