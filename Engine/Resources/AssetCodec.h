#pragma once
// Scene fields that hold resources: the scene gives the resource path ("Image/UI/Play"),
// the loader loads it with the field's kind; a probe shows the path (or the asset's name
// for assets made in code).
#include "Engine/Resources/Resources.h"
#include "Engine/Core/FieldCodec.h"

namespace eng {

bool LoadAssetField(std::shared_ptr<const Asset>& out, AssetKind kind, const nlohmann::json& j,
                    LoadContext& ctx);
nlohmann::json ProbeAsset(const Asset* asset);

template <class A, AssetKind K>
struct AssetFieldCodec {
  static bool Load(std::shared_ptr<const A>& out, const nlohmann::json& j, LoadContext& ctx) {
    std::shared_ptr<const Asset> asset;
    if (!LoadAssetField(asset, K, j, ctx)) return false;
    out = std::static_pointer_cast<const A>(asset);
    return true;
  }
  static nlohmann::json Probe(const std::shared_ptr<const A>& a) { return ProbeAsset(a.get()); }
  static void Remap(std::shared_ptr<const A>&, const RemapTable&) {}
};

template <>
struct FieldCodec<SpritePtr> : AssetFieldCodec<Sprite, AssetKind::Sprite> {};
template <>
struct FieldCodec<AudioClipPtr> : AssetFieldCodec<AudioClip, AssetKind::Audio> {};
template <>
struct FieldCodec<VideoClipPtr> : AssetFieldCodec<VideoClip, AssetKind::Video> {};

}  // namespace eng
