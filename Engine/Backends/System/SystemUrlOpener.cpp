/*
 * Hands an address to program_ as its single argument and does not wait for it. Pids gather in
 * children_, and each Open first reaps those that have ended.
 */
#include "Engine/Backends/System/SystemUrlOpener.h"

#include <algorithm>

#include "Engine/Backends/System/ChildProcess.h"

namespace eng {

SystemUrlOpener::SystemUrlOpener(std::string program) : program_(std::move(program)) {}

SystemUrlOpener::~SystemUrlOpener() { CollectFinished(); }

bool SystemUrlOpener::Open(const std::string& url) {
  CollectFinished();
  // A leading dash could be read as an option by the program.
  if (url.empty() || url.front() == '-' || program_.empty()) return false;
  std::string why;
  const pid_t pid = StartChild({{program_, url}, {}}, &why);
  if (pid == 0) return false;
  children_.push_back(pid);
  return true;
}

void SystemUrlOpener::CollectFinished() {
  ChildEnd end;
  std::erase_if(children_, [&](pid_t pid) { return ReapChild(pid, false, &end); });
}

bool SystemUrlOpener::WaitForAll() {
  bool allOk = true;
  for (pid_t pid : children_) {
    ChildEnd end;
    // Called before the result is combined, so every child is reaped even after one has failed.
    ReapChild(pid, true, &end);
    allOk = allOk && end.ok();
  }
  children_.clear();
  return allOk;
}

}  // namespace eng
