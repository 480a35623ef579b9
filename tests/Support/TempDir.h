#pragma once
// A fresh folder under the system's temporary folder, removed with everything in it.
#include <filesystem>
#include <string>
#include <string_view>

namespace eng::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // Writes `text` to `relative` (folders made as needed) and returns the full path.
  std::filesystem::path Write(std::string_view relative, std::string_view text) const;
  // Writes `text` to `file` wherever it is (folders made as needed).
  static void WriteAt(const std::filesystem::path& file, std::string_view text);

 private:
  std::filesystem::path path_;
};

}  // namespace eng::test
