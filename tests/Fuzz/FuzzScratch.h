#pragma once
// A scratch folder of the fuzzing process (in memory where the system offers one), for the
// targets whose input is a file: the input is written to disk and read back through the
// app's own readers, so their limits and checks are what is fuzzed.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace eng::fuzz {

inline const std::filesystem::path& Scratch() {
  static const std::filesystem::path dir = [] {
    std::error_code ec;
    std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", ec) ? "/dev/shm" : std::filesystem::temp_directory_path(ec);
    std::filesystem::path d = base / ("riseeye-fuzz-" + std::to_string(::getpid()));
    std::filesystem::remove_all(d, ec);
    std::filesystem::create_directories(d, ec);
    return d;
  }();
  return dir;
}

// Writes `bytes` to Scratch()/relative (folders made as needed); returns the path.
inline std::filesystem::path Put(std::string_view relative, const uint8_t* data, size_t size) {
  const std::filesystem::path file = Scratch() / relative;
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file;
}

// Empties the scratch folder between inputs.
inline void Clean() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(Scratch(), ec))
    std::filesystem::remove_all(entry.path(), ec);
}

}  // namespace eng::fuzz
