#pragma once
// A folder of this process's own under the system's temporary folder, removed with everything
// in it when the object goes: a run that must not touch a person's data plays against one.
#include <filesystem>
#include <string>
#include <string_view>

namespace eng {

class ScratchFolder {
 public:
  // Makes "<prefix>-XXXXXX" with a name no other process holds; when it cannot, path() is
  // empty and error() says why.
  explicit ScratchFolder(std::string_view prefix);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path path_;
  std::string error_;
};

}  // namespace eng
