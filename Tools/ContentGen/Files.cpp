#include "ContentGen/Files.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "ContentGen/Json.h"

namespace contentgen {

std::optional<std::string> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::string MakeParentDirs(const fs::path& path) {
  std::error_code ec;
  const fs::path parent = path.parent_path();
  if (parent.empty()) return {};
  fs::create_directories(parent, ec);
  if (ec) return Cat({"cannot create folder ", parent.string(), ": ", ec.message()});
  return {};
}

std::string CommitFile(const fs::path& temp, const fs::path& path) {
  std::error_code ec;
  fs::rename(temp, path, ec);
  if (ec) {
    // The rename's reason, before the clean-up's own result takes its place.
    const std::string why = ec.message();
    fs::remove(temp, ec);
    return Cat({"cannot move ", temp.string(), " into place: ", why});
  }
  return {};
}

std::string WriteFileAtomic(const fs::path& path, std::string_view bytes) {
  if (std::string e = MakeParentDirs(path); !e.empty()) return e;
  fs::path temp = path;
  temp += kPartSuffix;
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return Cat({"cannot write ", temp.string()});
  const bool wrote = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  const bool flushed = std::fflush(f) == 0;
  const bool closed = std::fclose(f) == 0;
  if (!wrote || !flushed || !closed) {
    std::error_code ec;
    fs::remove(temp, ec);
    return Cat({"cannot write ", temp.string()});
  }
  return CommitFile(temp, path);
}

uint64_t Fnv1a(std::string_view bytes, uint64_t seed) {
  uint64_t h = seed;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string Hex64(uint64_t value) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace contentgen
