#pragma once
// Whole-file reads and writes for the small files the app keeps. A write replaces the file
// atomically: the old content stays until the new one is safely on disk, so a crash or a full
// disk never leaves half a file. Each real write and read emits the trace event `file`
// {"op": "write"|"read", "path": <relative to the data folder>, "bytes": n}.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Storage/RegularFile.h"

namespace eng {

// Writes a temporary file beside `file`, flushes it to disk and renames it over `file`; the
// folder is created when missing. On failure the temporary file is removed, the old file is
// left as it was, an error naming the file is logged, and the result is false.
bool WriteFileAtomically(const std::filesystem::path& file, std::string_view bytes);

// The trace event of a write made elsewhere (an output), as this unit's own writes have it.
void TraceFileWrite(const std::filesystem::path& file, size_t bytes);

// ReadRegularFile for a file of the data folder, traced when read. Logs nothing: the caller
// knows what a missing or bad file means to it.
FileRead ReadFileCapped(const std::filesystem::path& file, size_t maxBytes);

// The content, or absent when the file is missing, unreadable or larger than maxBytes; the
// last two are logged as errors.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, size_t maxBytes);

// Renames a damaged file beside itself to "<name>.damaged", or the first free of
// "<name>.damaged.2", ".3"... however many are taken, so that a fresh start does not
// overwrite what the user may want back. Returns the new path, or an empty path (with an
// error logged) when the file could not be moved.
std::filesystem::path KeepAside(const std::filesystem::path& file);

// The same, keeping the file where it is: for a file that is still in use but holds
// something the app cannot take, which a later save would otherwise overwrite.
std::filesystem::path KeepCopyAside(const std::filesystem::path& file);

// Removes the temporary files ("<name>.tmp.<pid>.<n>") that writes cut short by a kill left
// in `folder`: those of processes no longer running (and of this process's id, which a
// process before it had). Another running instance's files stay. Returns how many went.
int RemoveStaleTemporaryFiles(const std::filesystem::path& folder);

}  // namespace eng
