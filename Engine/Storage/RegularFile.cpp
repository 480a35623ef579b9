#include "Engine/Storage/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace eng {

namespace {
std::string ErrorText(int error) { return std::generic_category().message(error); }

std::string TooLargeText(size_t maxBytes) {
  return "larger than " + std::to_string(maxBytes) + " bytes";
}

// Reads fd to its end into result (status Ok), or stops at the first error or at maxBytes.
void ReadToEnd(int fd, size_t maxBytes, FileRead& result) {
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result.status = FileReadStatus::Unreadable;
      result.error = ErrorText(errno);
      break;
    }
    if (got == 0) {
      result.status = FileReadStatus::Ok;
      return;
    }
    if (static_cast<size_t>(got) > maxBytes - result.bytes.size()) {
      result.status = FileReadStatus::TooLarge;
      result.error = TooLargeText(maxBytes);
      break;
    }
    result.bytes.append(buffer, static_cast<size_t>(got));
  }
  result.bytes.clear();
}
}  // namespace

FileRead ReadRegularFile(const std::filesystem::path& file, size_t maxBytes) {
  FileRead result;
  // Non-blocking so that a pipe put in the file's place cannot hang the app at open.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return result;
    result.status = FileReadStatus::Unreadable;
    result.error = ErrorText(error);
    return result;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    result.status = FileReadStatus::Unreadable;
    result.error = ErrorText(errno);
  } else if (!S_ISREG(info.st_mode)) {
    result.status = FileReadStatus::Unreadable;
    result.error = "not a regular file";
  } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    result.status = FileReadStatus::TooLarge;
    result.error = TooLargeText(maxBytes);
  } else {
    // The size is checked again while reading: the file may grow meanwhile.
    ReadToEnd(fd, maxBytes, result);
  }
  ::close(fd);
  return result;
}

bool ReadRegularFile(const std::filesystem::path& file, size_t maxBytes, std::string* out,
                     std::string* error) {
  FileRead read = ReadRegularFile(file, maxBytes);
  if (read.status == FileReadStatus::Ok) {
    if (out) *out = std::move(read.bytes);
    return true;
  }
  if (out) out->clear();
  if (error) {
    *error = file.string() + ": " +
             (read.status == FileReadStatus::Missing ? std::string("no such file")
                                                     : "cannot be read (" + read.error + ")");
  }
  return false;
}

FileRead ReadStandardInput(size_t maxBytes) {
  FileRead result;
  ReadToEnd(STDIN_FILENO, maxBytes, result);
  return result;
}

}  // namespace eng
