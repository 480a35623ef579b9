#pragma once
// Programs the desktop back end starts on their own (the browser opener, the clip's render):
// each started from an argument list, never through a shell, so nothing in an argument (quotes,
// spaces, `$(...)`, `;`) means anything but itself; its standard input is /dev/null.
// Dependencies: posix_spawn, waitpid. POSIX only.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace eng {

struct ChildStart {
  std::vector<std::string> argv;  // argv[0] is the program: looked up on PATH unless it holds '/'
  // Where its standard output and error go: this file, made anew; empty: standard output to
  // /dev/null and standard error shared with this process.
  std::filesystem::path output;
  // In a process group of its own: a terminal's Ctrl-C, meant for this process, does not
  // reach it.
  bool ownGroup = false;
};

// The child's pid, or 0 with why when it could not be started.
pid_t StartChild(const ChildStart& start, std::string* why);

// How a child ended.
struct ChildEnd {
  bool exited = false;  // it exited (with `status`); false: ended by `signal`
  int status = 0;
  int signal = 0;
  bool ok() const { return exited && status == 0; }
};

// Waits for `pid`; with `block` false only if it has already ended. True once it is gone. A
// child that is no longer ours to wait for (collected elsewhere) counts as gone, not ok.
bool ReapChild(pid_t pid, bool block, ChildEnd* end);

}  // namespace eng
