#pragma once
// The list of resources to make. Fixed resources and the templates that turn the roster, the
// combination table, the forms and their skills into resources are read from content.json;
// the two tables are read from roster.json and combinations.json beside it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ContentGen/Canvas.h"
#include "ContentGen/Json.h"

namespace contentgen {

enum class Kind { Audio, Sprite, Video, Data };

const char* KindName(Kind kind);
const char* KindExtension(Kind kind);  // with the dot
// The page's copy of a sound (MP3) or a video (MP4), beside the desktop's file; "" for the
// kinds the page reads from its package.
const char* WebExtension(Kind kind);

struct Resource {
  std::string path;  // resource path, without extension
  Kind kind = Kind::Data;
  json recipe;         // placeholders already filled in
  std::string origin;  // where it was declared, for messages
  std::string File() const { return path + KindExtension(kind); }
};

struct Catalog {
  std::vector<Resource> resources;  // sorted by path, each path once
  Palette palette;
  json paletteSource;              // the palette as written, for recipe hashes
  std::vector<std::string> notes;  // things worth saying that are not errors
};

inline constexpr const char* kContentFile = "content.json";
inline constexpr const char* kRosterFile = "roster.json";
inline constexpr const char* kCombinationsFile = "combinations.json";

// Reads the three files of dataDir. Every problem found is added to problems (all of them,
// not just the first); the catalog is only usable when none was found.
Catalog LoadCatalog(const std::filesystem::path& dataDir, std::vector<std::string>& problems);

// Empty when path is a safe resource path of that kind, else why not.
std::string CheckResourcePath(const std::string& path, Kind kind);

}  // namespace contentgen
