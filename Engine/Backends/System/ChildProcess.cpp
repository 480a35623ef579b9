/*
 * Starts programs with posix_spawnp and collects how they ended with waitpid. StartChild returns
 * without waiting, so its caller owes each pid a ReapChild, or the ended child stays a zombie.
 */
#include "Engine/Backends/System/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace eng {
namespace {

// Closes the file actions however the spawn goes.
class ChildStreams {
 public:
  explicit ChildStreams(const std::filesystem::path& output) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
    if (output.empty()) {
      // The app's standard output may carry a trace.
      posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    } else {
      posix_spawn_file_actions_addopen(&actions_, 1, output.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      // File actions run in the order they were added, so descriptor 1 is already the output file
      // when 2 becomes its copy.
      posix_spawn_file_actions_adddup2(&actions_, 1, 2);
    }
  }
  ~ChildStreams() { posix_spawn_file_actions_destroy(&actions_); }
  ChildStreams(const ChildStreams&) = delete;
  ChildStreams& operator=(const ChildStreams&) = delete;
  const posix_spawn_file_actions_t* get() const { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

}  // namespace

pid_t StartChild(const ChildStart& start, std::string* why) {
  if (start.argv.empty() || start.argv.front().empty()) {
    *why = "no program to start";
    return 0;
  }
  // The spawn wants writable char pointers, so they point into this copy, which must not change
  // until the call returns.
  std::vector<std::string> arguments = start.argv;
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  ChildStreams streams(start.output);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (start.ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], streams.get(), &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  // The error number is the return value here, not errno.
  if (failed != 0) {
    *why = "cannot start " + start.argv.front() + ": " + std::strerror(failed);
    return 0;
  }
  return pid;
}

bool ReapChild(pid_t pid, bool block, ChildEnd* end) {
  int status = 0;
  pid_t done = 0;
  do {
    done = waitpid(pid, &status, block ? 0 : WNOHANG);
  } while (done < 0 && errno == EINTR);
  // Only WNOHANG gives 0: the child is still running, and end is left untouched.
  if (done == 0) return false;
  *end = ChildEnd{};
  if (done != pid) return true;
  end->exited = WIFEXITED(status);
  // An exit with 2 gives status 2 and signal 0; a SIGKILL gives exited false, status 0 and signal
  // 9, which is why ok() checks exited too.
  end->status = end->exited ? WEXITSTATUS(status) : 0;
  end->signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return true;
}

}  // namespace eng
