#include "tests/Support/TempDir.h"

#include <atomic>
#include <fstream>
#include <unistd.h>

namespace eng::test {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("riseeye-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  std::filesystem::create_directories(path_, ec);
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(std::string_view relative, std::string_view text) const {
  const std::filesystem::path file = path_ / relative;
  WriteAt(file, text);
  return file;
}

void TempDir::WriteAt(const std::filesystem::path& file, std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace eng::test
