#include "Engine/Resources/DamagedFile.h"

#include <set>
#include <string>

#include "Engine/Core/Log.h"

namespace eng {

bool WarnDamagedFile(std::string_view kind, std::string_view file, std::string_view detail,
                     std::string_view fallback, const Component* context) {
  static std::set<std::string, std::less<>> reported;
  if (reported.contains(file)) return false;
  reported.emplace(file);
  std::string message = "Damaged " + std::string(kind) + " file \"" + std::string(file) + "\"";
  if (!detail.empty()) message += " (" + std::string(detail) + ")";
  message += ": " + std::string(fallback);
  Log::Warning(message, context);
  return true;
}

}  // namespace eng
