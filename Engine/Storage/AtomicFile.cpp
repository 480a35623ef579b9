#include "Engine/Storage/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Storage/TemporaryFile.h"

namespace eng {

namespace fs = std::filesystem;

namespace {
std::string ErrorText(int error) { return std::generic_category().message(error); }

void TraceFile(const char* op, const fs::path& file, size_t bytes) {
  Trace::Emit("file", {{"op", op}, {"path", RelativeToDataFolder(file)}, {"bytes", bytes}});
}

}  // namespace

bool WriteFileAtomically(const fs::path& file, std::string_view bytes) {
  const auto fail = [&](const std::string& why) {
    Log::Error("Could not write " + DisplayPath(file) + ": " + why);
    return false;
  };
  if (!file.has_filename()) return fail("no file name");
  const fs::path folder = file.parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("cannot create the folder (" + ec.message() + ")");
  }
  TemporaryFile temporary;
  std::string why;
  if (!temporary.Create(file, &why) || !temporary.Write(bytes, &why) || !temporary.Commit(&why))
    return fail(why);
  TraceFile("write", file, bytes.size());
  return true;
}

void TraceFileWrite(const fs::path& file, size_t bytes) { TraceFile("write", file, bytes); }

FileRead ReadFileCapped(const fs::path& file, size_t maxBytes) {
  FileRead result = ReadRegularFile(file, maxBytes);
  if (result.status == FileReadStatus::Ok) TraceFile("read", file, result.bytes.size());
  return result;
}

std::optional<std::string> ReadWholeFile(const fs::path& file, size_t maxBytes) {
  FileRead read = ReadFileCapped(file, maxBytes);
  if (read.status == FileReadStatus::Ok) return std::move(read.bytes);
  if (read.status != FileReadStatus::Missing) {
    Log::Error("Could not read " + DisplayPath(file) + ": " + read.error);
  }
  return std::nullopt;
}

namespace {
// The first free "<name>.damaged[.N]" made to hold the file's content; the file itself
// stays only when `keepFile`.
fs::path SetAside(const fs::path& file, bool keepFile) {
  const auto failed = [&](const std::string& why) {
    Log::Error("Could not keep " + DisplayPath(file) + " aside: " + why);
    return fs::path();
  };
  std::error_code ec;
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found)
    return failed("it is not there");
  // No cap on the copies: a damaged file is never lost for want of a name. A hard link
  // claims a name atomically (it fails on a taken one, where a rename would replace it).
  for (unsigned long long copy = 1;; ++copy) {
    fs::path aside = file;
    aside += copy == 1 ? std::string(".damaged") : ".damaged." + std::to_string(copy);
    if (::link(file.c_str(), aside.c_str()) == 0) {
      // The file's own name is only ever replaced by a rename, so the link keeps this content.
      if (keepFile) return aside;
      if (::unlink(file.c_str()) != 0) {
        const int error = errno;
        ::unlink(aside.c_str());
        return failed(ErrorText(error));
      }
      return aside;
    }
    if (errno == EEXIST) continue;
    // A file system without hard links: take the name if it is free.
    if (fs::symlink_status(aside, ec).type() != fs::file_type::not_found) continue;
    if (keepFile) fs::copy_file(file, aside, ec);
    else fs::rename(file, aside, ec);
    if (ec) return failed(ec.message());
    return aside;
  }
}
}  // namespace

fs::path KeepAside(const fs::path& file) { return SetAside(file, false); }

fs::path KeepCopyAside(const fs::path& file) { return SetAside(file, true); }

namespace {
// The process id of a temporary file's name "<name>.tmp.<pid>.<n>", or 0 when it is none.
pid_t TemporaryOwner(const std::string& name) {
  const size_t lastDot = name.rfind('.');
  if (lastDot == std::string::npos || lastDot + 1 == name.size()) return 0;
  const size_t pidDot = name.rfind('.', lastDot - 1);
  if (pidDot == std::string::npos || pidDot < 4 || name.compare(pidDot - 4, 4, ".tmp") != 0)
    return 0;
  const auto digits = [&](size_t from, size_t to) {
    if (from >= to || to - from > 9) return false;
    for (size_t i = from; i < to; ++i)
      if (name[i] < '0' || name[i] > '9') return false;
    return true;
  };
  if (!digits(pidDot + 1, lastDot) || !digits(lastDot + 1, name.size())) return 0;
  return static_cast<pid_t>(std::stol(name.substr(pidDot + 1, lastDot - pidDot - 1)));
}
}  // namespace

int RemoveStaleTemporaryFiles(const fs::path& folder) {
  int removed = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t owner = TemporaryOwner(it->path().filename().string());
    if (owner <= 0 || !it->is_regular_file(ec)) continue;
    const bool running = owner != ::getpid() && (::kill(owner, 0) == 0 || errno == EPERM);
    if (running) continue;
    std::error_code removeError;
    if (fs::remove(it->path(), removeError)) ++removed;
  }
  if (removed > 0)
    Log::Info("Removed " + std::to_string(removed) + " temporary file" + (removed == 1 ? "" : "s") +
              " left by an interrupted save in " + DisplayPath(folder));
  return removed;
}

}  // namespace eng
