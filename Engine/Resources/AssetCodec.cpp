#include "Engine/Resources/AssetCodec.h"

namespace eng {

bool LoadAssetField(std::shared_ptr<const Asset>& out, AssetKind kind, const nlohmann::json& j,
                    LoadContext& ctx) {
  out.reset();
  if (j.is_null()) return true;
  if (!j.is_string()) {
    ctx.Error("expected a resource path or null");
    return false;
  }
  const std::string path = j.get<std::string>();
  if (!ResourceStore::IsSafePath(path)) {
    ctx.Error("resource path \"" + path + "\" leaves the resource root");
    return false;
  }
  ResourceStore* store = Resources();
  if (!store || !store->Exists(path, kind)) {
    ctx.Error(std::string("no ") + AssetKindName(kind) + " resource at \"" + path + "\"");
    return false;
  }
  out = store->Load(path, kind);
  return true;
}

nlohmann::json ProbeAsset(const Asset* asset) {
  if (!asset) return nullptr;
  return asset->path.empty() ? asset->name : asset->path;
}

}  // namespace eng
