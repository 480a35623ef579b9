#pragma once
// Built-in resources, loaded by path relative to the resource root and without the file's
// extension ("Image/background/sky.night"), filtered by the kind asked for. The resource
// index written by the content generator lists every resource with its kind and its real
// length or size, so that nothing needs decoding to know them. A path that would leave the
// root is refused; a missing resource reads as absent.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine/Core/Math.h"

namespace eng {

enum class AssetKind { Audio, Sprite, Video, Data };
const char* AssetKindName(AssetKind kind);

struct Asset {
  virtual ~Asset() = default;
  std::string name;  // file name without its last extension: "sky.night" for sky.night.png
  std::string path;  // resource path it was loaded from ("" for assets made in code)
  std::string file;  // the file on disk ("" for assets made in code)
};

struct Sprite : Asset {
  int width = 0, height = 0;
  float pixelsPerUnit = 100;
  // The point the sprite is placed and turned by: fractions of its width and height from
  // its bottom-left corner. The centre unless the index says otherwise.
  Vec2 pivot{0.5f, 0.5f};
};

struct AudioClip : Asset {
  double length = 0;  // seconds
};

struct VideoClip : Asset {
  double length = 0;  // seconds
  int width = 0, height = 0;
};

struct DataAsset : Asset {
  std::string text;
};

using SpritePtr = std::shared_ptr<const Sprite>;
using AudioClipPtr = std::shared_ptr<const AudioClip>;
using VideoClipPtr = std::shared_ptr<const VideoClip>;

// A background load; done at a later frame's media step.
struct LoadRequest {
  bool done = false;
  std::shared_ptr<const Asset> asset;  // null when nothing of that kind is there
  AssetKind kind = AssetKind::Audio;
  std::string path;
  int64_t requestedFrame = 0;
};

class ResourceStore {
 public:
  // Reads `root`/index.json; false with a message when it is missing or unreadable.
  bool Open(const std::filesystem::path& root, std::string* error);
  bool IsOpen() const { return open_; }
  const std::filesystem::path& root() const { return root_; }

  std::shared_ptr<const Asset> Load(std::string_view path, AssetKind kind);
  SpritePtr LoadSprite(std::string_view path);
  AudioClipPtr LoadAudio(std::string_view path);
  VideoClipPtr LoadVideo(std::string_view path);
  std::shared_ptr<const DataAsset> LoadData(std::string_view path);
  // Whether something of that kind is there, without counting as a load.
  bool Exists(std::string_view path, AssetKind kind) const;
  // Tells the load listener of a sound before anything loads it, so that a device can have
  // it decoded by its first play; not a load (nothing counted or traced). False when there
  // is no sound of that path.
  bool PrepareAudio(std::string_view path) const;

  std::shared_ptr<LoadRequest> LoadAsync(std::string_view path, AssetKind kind, int64_t frame);
  // Completes the requests made before `frame`.
  void CompletePending(int64_t frame);

  // Loads made so far, for one path (any kind) and in all.
  int LoadCount(std::string_view path) const;
  int TotalLoads() const { return totalLoads_; }

  // Registers a resource by hand (tests, and content made at run time).
  void Add(std::string path, AssetKind kind, std::string file, double length = 0, int width = 0,
           int height = 0);
  void AddSprite(std::string path, std::string file, int width, int height, Vec2 pivot,
                 float pixelsPerUnit);

  static bool IsSafePath(std::string_view path);

  // Told of every asset found by a load, as it is loaded (a device decodes ahead of use).
  void SetLoadListener(std::function<void(const Asset&, AssetKind)> listener) {
    loadListener_ = std::move(listener);
  }

  // Every load puts a "load" event (path, kind, found) into the trace while this is on.
  void SetTraceLoads(bool on) { traceLoads_ = on; }

 private:
  std::shared_ptr<const Asset> LoadUntraced(std::string_view path, AssetKind kind);
  struct Entry {
    AssetKind kind;
    std::string file;
    double length = 0;
    int width = 0, height = 0;
    Vec2 pivot{0.5f, 0.5f};
    float pixelsPerUnit = 100;
  };
  const Entry* Find(std::string_view path, AssetKind kind) const;

  bool open_ = false;
  std::filesystem::path root_;
  std::multimap<std::string, Entry, std::less<>> entries_;
  std::map<std::string, int, std::less<>> loads_;
  int totalLoads_ = 0;
  bool traceLoads_ = false;
  std::function<void(const Asset&, AssetKind)> loadListener_;
  std::vector<std::shared_ptr<LoadRequest>> pending_;
};

// The app's resource store (set by the app or a test); null when none is open.
ResourceStore* Resources();
void SetResources(ResourceStore* store);

}  // namespace eng
