#pragma once
// Bounded reads of whole files. Everything the app reads from disk goes through here, so that
// a link to an endless device, a named pipe or a huge file in a file's place gets a clear
// failure instead of exhausting memory or blocking for ever, and so that a read error is
// never mistaken for the end of the file.
#include <cstddef>
#include <filesystem>
#include <string>

namespace eng {

// The most each kind of file may hold; a larger one is refused as a whole.
inline constexpr size_t kSceneFileMaxBytes = 4u << 20;      // a scene, an included part, a template
inline constexpr size_t kAnimationFileMaxBytes = 1u << 20;  // an animation controller
inline constexpr size_t kDataTableMaxBytes = 1u << 20;      // a data resource (authored table)
inline constexpr size_t kResourceIndexMaxBytes = 8u << 20;  // the resource index
inline constexpr size_t kScriptFileMaxBytes = 4u << 20;     // a script, from a file or standard input
inline constexpr size_t kSoundFileMaxBytes = 64u << 20;     // a sound (the longest music is 1 MB)
inline constexpr size_t kVideoFileMaxBytes = 256u << 20;    // a video

enum class FileReadStatus { Missing, Ok, TooLarge, Unreadable };

struct FileRead {
  FileReadStatus status = FileReadStatus::Missing;
  std::string bytes;  // the content when Ok
  std::string error;  // why, when TooLarge or Unreadable
};

// Reads a regular file (links are followed) of at most maxBytes; never allocates more and
// never blocks on a pipe. Logs and traces nothing: the caller knows what a failure means.
FileRead ReadRegularFile(const std::filesystem::path& file, size_t maxBytes);

// The same with the message ready for the user: on failure (a missing file included) `error`
// is "<file>: <why>" and `out` is left empty.
bool ReadRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string* out,
                     std::string* error);

// Standard input up to its end, at most maxBytes (a pipe or a terminal is fine here).
FileRead ReadStandardInput(size_t maxBytes);

}  // namespace eng
