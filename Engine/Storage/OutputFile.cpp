/*
 * Sends output either to std::cout or through a buffered stream into a TemporaryFile that replaces
 * its target on success. Open resolves the name, creates the temporary file and attaches the
 * stream; writes collect in Buffer, which Drain empties into the file; Commit drains the rest and
 * renames. A file output can be committed once per Open, and destroying or reopening it
 * uncommitted discards the temporary file.
 */
#include "Engine/Storage/OutputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <streambuf>
#include <system_error>
#include <vector>

#include "Engine/Storage/TemporaryFile.h"

namespace eng {

namespace fs = std::filesystem;

namespace {

std::string ErrorText(int error) { return std::generic_category().message(error); }

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// As many links as the system itself follows before it gives up (ELOOP).
constexpr int kMostLinks = 40;

}  // namespace

bool ResolveOutput(const fs::path& name, fs::path& target, std::string* why) {
  const auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (name.empty() || !name.has_filename()) return fail("no file name");
  fs::path at = name;
  for (int links = 0;; ++links) {
    struct stat info {};
    // lstat looks at the link itself rather than at what it points to, so each link of the chain
    // is followed by hand and a dangling link still leads to the name to create.
    if (::lstat(at.c_str(), &info) != 0) {
      if (errno == ENOTDIR) return fail(at.parent_path().string() + " is not a folder");
      if (errno != ENOENT) return fail(ErrorText(errno));
      // A new name: its folder has to be there already.
      const fs::path folder = at.parent_path();
      struct stat folderInfo {};
      // An empty parent means the current folder, which needs no check.
      if (!folder.empty() && (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode)))
        return fail("the folder " + folder.string() + " does not exist");
      break;
    }
    if (S_ISREG(info.st_mode)) break;
    if (!S_ISLNK(info.st_mode))
      return fail(std::string("not a regular file (") + KindOf(info.st_mode) + ")");
    if (links == kMostLinks) return fail("too many symbolic links");
    std::vector<char> text(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink(at.c_str(), text.data(), text.size());
    if (length < 0) return fail(ErrorText(errno));
    const fs::path next(std::string(text.data(), static_cast<size_t>(length)));
    // A relative link counts from the folder that holds it: /a/out linked to b/c leads to /a/b/c.
    at = next.is_absolute() ? next : at.parent_path() / next;
    if (!at.has_filename()) return fail("the link leads to a folder");
  }
  target = at;
  return true;
}

// Writes into the temporary file through a buffer of its own, keeping the first failure's
// reason for Commit.
class OutputFile::Buffer : public std::streambuf {
 public:
  Buffer() : bytes_(1 << 16) { setp(bytes_.data(), bytes_.data() + bytes_.size()); }
  TemporaryFile file;
  std::string failure;

  bool Drain() {
    const std::string_view pending(pbase(), static_cast<size_t>(pptr() - pbase()));
    // Resetting the pointers leaves the bytes that pending views in place. It happens before the
    // failure check, so after a failed write the buffer is emptied too and later output is
    // discarded.
    setp(bytes_.data(), bytes_.data() + bytes_.size());
    if (!failure.empty()) return false;
    return file.Write(pending, &failure);
  }

 protected:
  int overflow(int c) override {
    // Returning eof makes the ostream set its badbit.
    if (!Drain()) return traits_type::eof();
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    *pptr() = static_cast<char>(c);
    pbump(1);
    return c;
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  std::vector<char> bytes_;
};

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;

bool OutputFile::Open(const fs::path& name, std::string* why) {
  buffer_.reset();
  stream_.reset();
  standardOutput_ = name == "-";
  if (standardOutput_) return true;
  fs::path target;
  if (!ResolveOutput(name, target, why)) return false;
  auto buffer = std::make_unique<Buffer>();
  if (!buffer->file.Create(target, why)) return false;
  // Handed over only after Create succeeds, so a failed Open leaves isOpen() false.
  buffer_ = std::move(buffer);
  stream_ = std::make_unique<std::ostream>(buffer_.get());
  return true;
}

std::ostream& OutputFile::stream() { return stream_ ? *stream_ : std::cout; }

bool OutputFile::isOpen() const { return standardOutput_ || (buffer_ && buffer_->file.isOpen()); }

bool OutputFile::Commit(std::string* why) {
  if (standardOutput_) {
    std::cout.flush();
    if (std::cout) return true;
    if (why) *why = "standard output could not be written";
    return false;
  }
  if (!buffer_ || !buffer_->file.isOpen()) {
    if (why) *why = buffer_ ? buffer_->failure : "not open";
    return false;
  }
  const bool drained = buffer_->Drain();
  // Copied out because the buffer's own failure is overwritten below, and a later Commit reports
  // that replacement instead.
  std::string failure = buffer_->failure;
  // The rename is tried only when every buffered byte was written; otherwise the target keeps its
  // old content.
  const bool committed = drained && buffer_->file.Commit(&failure);
  if (!committed && why) *why = failure;
  // Whoever still holds the stream writes nowhere from now on.
  buffer_->file.Abandon();
  buffer_->failure = "already finished";
  stream_->setstate(std::ios::badbit);
  return committed;
}

bool WriteOutput(const fs::path& name, std::string_view bytes, std::string* why) {
  OutputFile out;
  if (!out.Open(name, why)) return false;
  out.stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out.Commit(why);
}

}  // namespace eng
