#include "Engine/Storage/TemporaryFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace eng {

namespace {
std::string ErrorText(int error) { return std::generic_category().message(error); }

// Makes the rename itself survive a power cut. Best effort: not every file system can sync a
// folder, and the new file is already complete either way.
void SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}
}  // namespace

bool TemporaryFile::Create(const std::filesystem::path& target, std::string* why) {
  Abandon();
  static unsigned serial = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path path = target;
    path += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(++serial);
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      target_ = target;
      path_ = std::move(path);
      return true;
    }
    if (errno != EEXIST) break;
  }
  if (why) *why = "cannot create a temporary file (" + ErrorText(errno) + ")";
  return false;
}

bool TemporaryFile::Write(std::string_view bytes, std::string* why) {
  while (!bytes.empty() && fd_ >= 0) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (why) *why = "cannot write the temporary file (" + ErrorText(written == 0 ? EIO : errno) + ")";
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return fd_ >= 0;
}

bool TemporaryFile::Commit(std::string* why) {
  if (fd_ < 0) return false;
  const auto fail = [&](const std::string& what, int error) {
    if (why) *why = what + " (" + ErrorText(error) + ")";
    Abandon();
    return false;
  };
  // EINVAL: this kind of file cannot be synced at all, which is no reason to lose the write.
  if (::fsync(fd_) != 0 && errno != EINVAL) return fail("cannot write the temporary file", errno);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) return fail("cannot write the temporary file", errno);
  if (::rename(path_.c_str(), target_.c_str()) != 0) return fail("cannot replace the file", errno);
  path_.clear();
  SyncFolder(target_.parent_path());
  return true;
}

void TemporaryFile::Abandon() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace eng
