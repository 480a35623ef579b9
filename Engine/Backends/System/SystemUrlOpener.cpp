#include "Engine/Backends/System/SystemUrlOpener.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace eng {

namespace {

// Closes the file actions however the spawn goes.
class QuietStreams {
 public:
  QuietStreams() {
    posix_spawn_file_actions_init(&actions_);
    // The opener has nothing to tell the app, and the app's stdout may carry a trace.
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
  }
  ~QuietStreams() { posix_spawn_file_actions_destroy(&actions_); }
  QuietStreams(const QuietStreams&) = delete;
  QuietStreams& operator=(const QuietStreams&) = delete;
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

// Waits for `pid`; with `block` false only if it has already ended. True once it is gone,
// with *exitedOk telling whether it exited with status 0.
bool Reap(pid_t pid, bool block, bool* exitedOk) {
  int status = 0;
  pid_t done = 0;
  do {
    done = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  if (done == 0) return false;
  // An error means the child is not ours to wait for any more (already collected).
  *exitedOk = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return true;
}

}  // namespace

SystemUrlOpener::SystemUrlOpener(std::string program) : program_(std::move(program)) {}

SystemUrlOpener::~SystemUrlOpener() { CollectFinished(); }

bool SystemUrlOpener::Open(const std::string& url) {
  CollectFinished();
  if (url.empty() || url.front() == '-' || program_.empty()) return false;
  std::string program = program_;
  std::string argument = url;
  char* argv[] = {program.data(), argument.data(), nullptr};
  QuietStreams streams;
  pid_t pid = 0;
  if (posix_spawnp(&pid, program.c_str(), streams.get(), nullptr, argv, environ) != 0) {
    return false;
  }
  children_.push_back(pid);
  return true;
}

void SystemUrlOpener::CollectFinished() {
  bool exitedOk = false;
  std::erase_if(children_, [&](pid_t pid) { return Reap(pid, false, &exitedOk); });
}

bool SystemUrlOpener::WaitForAll() {
  bool allOk = true;
  for (pid_t pid : children_) {
    bool exitedOk = false;
    Reap(pid, true, &exitedOk);
    allOk = allOk && exitedOk;
  }
  children_.clear();
  return allOk;
}

}  // namespace eng
