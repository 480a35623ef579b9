#include "Engine/Resources/DamagedFile.h"

#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "Engine/Core/Log.h"

namespace eng {

bool WarnDamagedFile(std::string_view outcome, std::string_view file, std::string_view what,
                     std::string_view detail, const Component* context) {
  static std::set<std::string, std::less<>> reported;
  if (reported.contains(file)) return false;
  reported.emplace(file);
  std::string message =
      std::string(outcome) + ": " + std::string(file) + ": damaged " + std::string(what);
  if (!detail.empty()) message += " (" + std::string(detail) + ")";
  Log::Warning(message, context);
  return true;
}

std::string KindOfFile(std::string_view file, std::string_view kind) {
  std::string ext = std::filesystem::path(file).extension().string();
  if (ext.empty()) return std::string(kind);
  ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext + " " + std::string(kind);
}

}  // namespace eng
