/*
 * Makes a uniquely named temporary folder in the constructor and deletes it with its contents in
 * the destructor.
 */
#include "Engine/Storage/ScratchFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <system_error>

namespace eng {

ScratchFolder::ScratchFolder(std::string_view prefix) {
  std::error_code ec;
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec || base.empty()) base = "/tmp";
  // mkdtemp overwrites the six X characters in place, so pattern holds the real name afterwards.
  std::string pattern = (base / prefix).string() + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    error_ = "cannot make a scratch folder in " + base.string() + " (" +
             std::generic_category().message(errno) + ")";
    return;
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

}  // namespace eng
