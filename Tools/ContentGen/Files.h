#pragma once
// File and hashing helpers. Writes are atomic (a temporary file beside the target, then a
// rename), so a reader never sees half a resource and an interrupted run leaves only
// "*.part" files, which the next run sweeps away.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contentgen {

namespace fs = std::filesystem;

inline constexpr std::string_view kPartSuffix = ".part";

std::optional<std::string> ReadFile(const fs::path& path);
// Writes bytes to path + ".part" and renames it over path; creates missing folders. Returns
// the empty string on success, else a message.
std::string WriteFileAtomic(const fs::path& path, std::string_view bytes);
// Moves a finished temporary file into place (same folder, so the rename is atomic).
std::string CommitFile(const fs::path& temp, const fs::path& path);
std::string MakeParentDirs(const fs::path& path);

// 64-bit FNV-1a: a stable, platform-independent fingerprint for change detection.
uint64_t Fnv1a(std::string_view bytes, uint64_t seed = 0xcbf29ce484222325ull);
std::string Hex64(uint64_t value);

}  // namespace contentgen
