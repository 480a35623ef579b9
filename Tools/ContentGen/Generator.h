#pragma once
// The content generator: makes every resource of the catalog that is missing or whose recipe
// changed, removes what is no longer wanted, and writes the resource index. The manifest in
// the output root remembers, per resource, the hash of its recipe (with the generator version
// and the font and speech program it used) and what was measured from the file.
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace contentgen {

// Bump when a change to the drawing, synthesis or encoding code changes what a recipe makes:
// every resource is then made again.
inline constexpr const char* kGeneratorVersion = "contentgen 3";
// What decides the page's copies of sounds and videos (part of their recipe hashes).
inline constexpr const char* kWebFormats = "mp3 40 kb/s; h264 main crf 27, aac 64 kb/s";
inline constexpr const char* kIndexFile = "index.json";
// The page's sounds and videos: per resource its file, size and lead-in (see WebListText).
inline constexpr const char* kWebListFile = "web.json";
inline constexpr const char* kManifestFile = "manifest.json";

struct Options {
  std::filesystem::path source;   // repository root
  std::filesystem::path out;      // resource root to fill
  std::filesystem::path data;     // content.json and the tables; default Assets/Data
  std::vector<std::string> only;  // resource path prefixes; empty: everything
  int jobs = 0;                   // 0: the CPUs this process may use
  std::string font;               // TrueType file for labels; empty: the default
};

struct Summary {
  int made = 0;
  int kept = 0;
  int removed = 0;
  double seconds = 0;
};

// Reads the command line; nullopt (after a message on err) when it is not usable.
std::optional<Options> ParseArguments(const std::vector<std::string>& args, std::ostream& err);

// Runs the generator and returns the process exit status: 0 when the output root holds the
// whole catalog and an index that agrees with it. On failure nothing is left that disagrees:
// the index is removed, and what was made is kept for the next run.
int Run(const Options& options, std::ostream& out, std::ostream& err, Summary* summary = nullptr);

}  // namespace contentgen
