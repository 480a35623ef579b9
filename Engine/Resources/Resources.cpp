#include "Engine/Resources/Resources.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"
#include "Engine/Storage/RegularFile.h"
#include "Engine/Core/Utf8.h"

namespace eng {

namespace {
ResourceStore* g_resources = nullptr;

bool ParseKind(const std::string& s, AssetKind& out) {
  if (s == "audio") out = AssetKind::Audio;
  else if (s == "sprite") out = AssetKind::Sprite;
  else if (s == "video") out = AssetKind::Video;
  else if (s == "data") out = AssetKind::Data;
  else return false;
  return true;
}

// A sprite's placement as the index gives it; anything unusable keeps the default.
void ReadSpritePlacement(const nlohmann::json& r, Vec2& pivot, float& pixelsPerUnit) {
  if (const auto it = r.find("pivot"); it != r.end() && it->is_array() && it->size() == 2 &&
                                       (*it)[0].is_number() && (*it)[1].is_number()) {
    const Vec2 p{(*it)[0].get<float>(), (*it)[1].get<float>()};
    if (std::isfinite(p.x) && std::isfinite(p.y)) pivot = p;
  }
  if (const auto it = r.find("pixelsPerUnit"); it != r.end() && it->is_number()) {
    const float ppu = it->get<float>();
    if (ppu > 0 && std::isfinite(ppu)) pixelsPerUnit = ppu;
  }
}

// An entry's member, or null where it is missing (the index is read once before the first
// frame, so each member is looked up once).
const nlohmann::json* Member(const nlohmann::json& r, const char* key) {
  const auto it = r.find(key);
  return it == r.end() ? nullptr : &*it;
}

std::string NameOf(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
}  // namespace

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Audio: return "audio";
    case AssetKind::Sprite: return "sprite";
    case AssetKind::Video: return "video";
    case AssetKind::Data: return "data";
  }
  return "?";
}

ResourceStore* Resources() { return g_resources; }
void SetResources(ResourceStore* store) { g_resources = store; }

bool ResourceStore::IsSafePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.front() == '\\') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return false;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

bool ResourceStore::Open(const std::filesystem::path& root, std::string* error) {
  open_ = false;
  entries_.clear();
  root_ = root;
  const std::filesystem::path indexPath = root / "index.json";
  const FileRead read = ReadRegularFile(indexPath, kResourceIndexMaxBytes);
  if (read.status != FileReadStatus::Ok) {
    if (error)
      *error = read.status == FileReadStatus::Missing
                   ? "no resource index at " + indexPath.string()
                   : "the resource index " + indexPath.string() + " cannot be read (" +
                         read.error + ")";
    return false;
  }
  const nlohmann::json doc = nlohmann::json::parse(read.bytes, nullptr, false, true);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("resources") ||
      !doc["resources"].is_array()) {
    if (error) *error = "the resource index " + indexPath.string() + " is damaged";
    return false;
  }
  // Every file is relative (IsSafePath), so joining it to the root is this prefix and the file.
  const std::string rootPrefix = (root / "").string();
  for (const auto& r : doc["resources"]) {
    AssetKind kind;
    const nlohmann::json* pathMember = r.is_object() ? Member(r, "path") : nullptr;
    const nlohmann::json* kindMember = r.is_object() ? Member(r, "kind") : nullptr;
    const nlohmann::json* fileMember = r.is_object() ? Member(r, "file") : nullptr;
    if (!pathMember || !pathMember->is_string() || !kindMember || !kindMember->is_string() ||
        !ParseKind(kindMember->get_ref<const std::string&>(), kind) || !fileMember ||
        !fileMember->is_string()) {
      if (error) *error = "the resource index " + indexPath.string() + " has a bad entry";
      entries_.clear();
      return false;
    }
    const std::string& path = pathMember->get_ref<const std::string&>();
    const std::string& file = fileMember->get_ref<const std::string&>();
    if (!IsSafePath(path) || !IsSafePath(file)) {
      // Skipped, not fatal: one stray entry should not cost every other resource.
      Log::Warning("The resource index " + indexPath.string() + " has an entry that leaves the "
                   "resource root, skipped: path \"" + PrintableUtf8(path) + "\", file \"" +
                   PrintableUtf8(file) + "\"");
      continue;
    }
    Entry e{kind, rootPrefix + file};
    if (const auto* m = Member(r, "length"); m && m->is_number()) e.length = m->get<double>();
    if (const auto* m = Member(r, "width"); m && m->is_number_integer()) e.width = m->get<int>();
    if (const auto* m = Member(r, "height"); m && m->is_number_integer()) e.height = m->get<int>();
    if (kind == AssetKind::Sprite) ReadSpritePlacement(r, e.pivot, e.pixelsPerUnit);
    entries_.emplace(path, std::move(e));
  }
  open_ = true;
  return true;
}

void ResourceStore::Add(std::string path, AssetKind kind, std::string file, double length,
                        int width, int height) {
  entries_.emplace(std::move(path), Entry{kind, std::move(file), length, width, height});
  open_ = true;
}

void ResourceStore::AddSprite(std::string path, std::string file, int width, int height,
                              Vec2 pivot, float pixelsPerUnit) {
  entries_.emplace(std::move(path),
                   Entry{AssetKind::Sprite, std::move(file), 0, width, height, pivot, pixelsPerUnit});
  open_ = true;
}

const ResourceStore::Entry* ResourceStore::Find(std::string_view path, AssetKind kind) const {
  if (!IsSafePath(path)) return nullptr;
  auto [lo, hi] = entries_.equal_range(path);
  for (auto it = lo; it != hi; ++it)
    if (it->second.kind == kind) return &it->second;
  return nullptr;
}

bool ResourceStore::Exists(std::string_view path, AssetKind kind) const {
  return Find(path, kind) != nullptr;
}

bool ResourceStore::PrepareAudio(std::string_view path) const {
  const Entry* e = Find(path, AssetKind::Audio);
  if (!e) return false;
  if (!loadListener_) return true;
  AudioClip clip;
  clip.name = NameOf(path);
  clip.path = std::string(path);
  clip.file = e->file;
  clip.length = e->length;
  loadListener_(clip, AssetKind::Audio);
  return true;
}

std::shared_ptr<const Asset> ResourceStore::Load(std::string_view path, AssetKind kind) {
  std::shared_ptr<const Asset> asset = LoadUntraced(path, kind);
  if (asset && loadListener_) loadListener_(*asset, kind);
  if (traceLoads_)
    Trace::Emit("load", {{"path", path}, {"kind", AssetKindName(kind)}, {"found", asset != nullptr}});
  return asset;
}

std::shared_ptr<const Asset> ResourceStore::LoadUntraced(std::string_view path, AssetKind kind) {
  ++totalLoads_;
  auto it = loads_.find(path);
  if (it == loads_.end()) loads_.emplace(std::string(path), 1);
  else ++it->second;

  const Entry* e = Find(path, kind);
  if (!e) return nullptr;
  std::shared_ptr<Asset> asset;
  switch (kind) {
    case AssetKind::Sprite: {
      auto s = std::make_shared<Sprite>();
      s->width = e->width;
      s->height = e->height;
      s->pivot = e->pivot;
      s->pixelsPerUnit = e->pixelsPerUnit;
      asset = s;
      break;
    }
    case AssetKind::Audio: {
      auto a = std::make_shared<AudioClip>();
      a->length = e->length;
      asset = a;
      break;
    }
    case AssetKind::Video: {
      auto v = std::make_shared<VideoClip>();
      v->length = e->length;
      v->width = e->width;
      v->height = e->height;
      asset = v;
      break;
    }
    case AssetKind::Data: {
      auto d = std::make_shared<DataAsset>();
      std::string why;
      if (!ReadRegularFile(e->file, kDataTableMaxBytes, &d->text, &why)) {
        Log::Error("Data resource \"" + std::string(path) + "\": " + why);
        return nullptr;
      }
      asset = d;
      break;
    }
  }
  asset->name = NameOf(path);
  asset->path = std::string(path);
  asset->file = e->file;
  return asset;
}

int ResourceStore::LoadCount(std::string_view path) const {
  auto it = loads_.find(path);
  return it == loads_.end() ? 0 : it->second;
}

SpritePtr ResourceStore::LoadSprite(std::string_view path) {
  return std::static_pointer_cast<const Sprite>(Load(path, AssetKind::Sprite));
}
AudioClipPtr ResourceStore::LoadAudio(std::string_view path) {
  return std::static_pointer_cast<const AudioClip>(Load(path, AssetKind::Audio));
}
VideoClipPtr ResourceStore::LoadVideo(std::string_view path) {
  return std::static_pointer_cast<const VideoClip>(Load(path, AssetKind::Video));
}
std::shared_ptr<const DataAsset> ResourceStore::LoadData(std::string_view path) {
  return std::static_pointer_cast<const DataAsset>(Load(path, AssetKind::Data));
}

std::shared_ptr<LoadRequest> ResourceStore::LoadAsync(std::string_view path, AssetKind kind,
                                                      int64_t frame) {
  auto request = std::make_shared<LoadRequest>();
  request->kind = kind;
  request->path = std::string(path);
  request->requestedFrame = frame;
  pending_.push_back(request);
  return request;
}

void ResourceStore::CompletePending(int64_t frame) {
  size_t keep = 0;
  for (size_t i = 0; i < pending_.size(); ++i) {
    auto request = pending_[i];
    if (request->requestedFrame < frame) {
      request->asset = Load(request->path, request->kind);
      request->done = true;
    } else {
      pending_[keep++] = std::move(request);
    }
  }
  pending_.resize(keep);
}

}  // namespace eng
