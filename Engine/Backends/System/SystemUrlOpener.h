#pragma once
// The desktop back end's way to open a web page: starts the system's browser opener
// program ("xdg-open") with the URL as its one argument.
//
// Limitations: POSIX only. The URL never passes through a shell: it is one entry of the
// program's argument list, so quotes, spaces, `$(...)`, `;` or `|` in it mean nothing. A
// URL that starts with '-' is refused, since the opener program would read it as one of
// its own options. The opener runs on its own; finished ones are collected on the next
// Open() and on destruction, and one still running when the app ends is left to the
// system.
// Dependencies: ChildProcess (posix_spawnp, waitpid).
#include <string>
#include <sys/types.h>
#include <vector>

#include "Engine/Core/Application.h"

namespace eng {

class SystemUrlOpener : public UrlOpener {
 public:
  // `program` is looked up on PATH unless it holds a '/'.
  explicit SystemUrlOpener(std::string program = "xdg-open");
  ~SystemUrlOpener() override;
  SystemUrlOpener(const SystemUrlOpener&) = delete;
  SystemUrlOpener& operator=(const SystemUrlOpener&) = delete;

  // False when the URL is refused or the program could not be started; the caller reports.
  bool Open(const std::string& url) override;
  // Blocks until every opener started so far has ended; true when all exited with status 0.
  bool WaitForAll();
  int running() const { return static_cast<int>(children_.size()); }

 private:
  void CollectFinished();

  std::string program_;
  std::vector<pid_t> children_;
};

}  // namespace eng
