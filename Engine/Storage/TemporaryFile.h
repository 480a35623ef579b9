#pragma once
// A temporary file beside the file it will replace: written, flushed to disk and renamed over
// its target in one step, so a reader finds the old file whole or the new one whole, never
// half of either. Abandoned (or destroyed before Commit), it is removed.
#include <filesystem>
#include <string>
#include <string_view>

namespace eng {

class TemporaryFile {
 public:
  TemporaryFile() = default;
  ~TemporaryFile() { Abandon(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Makes "<target>.tmp.<pid>.<n>", a name of this write's own, so that two processes
  // writing one target each rename a whole file instead of writing into one together.
  bool Create(const std::filesystem::path& target, std::string* why);
  // Appends all of `bytes` (short writes and interruptions are retried).
  bool Write(std::string_view bytes, std::string* why);
  // Syncs, closes and renames it over the target; afterwards it is no longer there.
  bool Commit(std::string* why);
  void Abandon();
  bool isOpen() const { return fd_ >= 0; }
  // Its name, for a writer that opens the file itself (FFmpeg's, which reads it back too);
  // Commit syncs the file whichever descriptor wrote it.
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path target_, path_;
  int fd_ = -1;
};

}  // namespace eng
