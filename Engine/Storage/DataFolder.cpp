#include "Engine/Storage/DataFolder.h"

#include <cstdlib>
#include <optional>

#include "Engine/Core/Log.h"
#include "Engine/Core/Utf8.h"

namespace eng {

namespace fs = std::filesystem;

namespace {
std::optional<fs::path>& ChosenFolder() {
  static std::optional<fs::path> folder;
  return folder;
}

fs::path Absolute(const fs::path& path) {
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  return ec ? path : absolute;
}

// A relative value would follow the working folder around, so it counts as unset.
fs::path AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  fs::path path(value);
  return path.is_absolute() ? path : fs::path();
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Backslash too: the same scene runs on systems where it separates folders.
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  return !fs::path(name).has_root_path();
}
}  // namespace

void SetDataFolder(fs::path folder) {
  if (folder.empty()) {
    Log::Warning("Empty data folder refused; keeping " + DisplayPath(DataFolder()));
    return;
  }
  // "data/" and "data" are one folder; the trace names files relative to it.
  if (!folder.has_filename()) folder = folder.parent_path();
  ChosenFolder() = Absolute(folder);
}

const fs::path& DataFolder() {
  std::optional<fs::path>& folder = ChosenFolder();
  if (!folder) folder = DefaultDataFolder();
  return *folder;
}

fs::path DefaultDataFolder() {
  if (fs::path xdg = AbsoluteFromEnvironment("XDG_DATA_HOME"); !xdg.empty()) {
    return xdg / "riseeye";
  }
  if (fs::path home = AbsoluteFromEnvironment("HOME"); !home.empty()) {
    return home / ".local" / "share" / "riseeye";
  }
  return Absolute("riseeye-data");
}

fs::path DataPath(std::string_view fileName) {
  if (IsPlainFileName(fileName)) return DataFolder() / fs::path(fileName);
  Log::Error("Data file name \"" + PrintableUtf8(fileName) +
             "\" refused: it must be a plain file name inside the data folder");
  return {};
}

std::string RelativeToDataFolder(const fs::path& file) {
  const fs::path whole = Absolute(file).lexically_normal();
  const fs::path relative = whole.lexically_relative(Absolute(DataFolder()).lexically_normal());
  const bool inside = !relative.empty() && *relative.begin() != ".." && relative != ".";
  return PrintableUtf8((inside ? relative : whole).generic_string());
}

std::string DisplayPath(const fs::path& file) { return PrintableUtf8(file.string()); }

}  // namespace eng
