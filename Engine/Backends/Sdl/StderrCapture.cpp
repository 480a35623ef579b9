/*
 * Points descriptor 2 at an unnamed temporary file until the destructor puts the saved one back.
 * If setting up fails, both descriptors stay -1 and the other methods do nothing.
 */
#include "Engine/Backends/Sdl/StderrCapture.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdio>

namespace eng {

StderrCapture::StderrCapture() {
  std::fflush(stderr);
  FILE* file = std::tmpfile();
  if (!file) return;  // nothing held: the lines show as they would
  held_ = ::dup(::fileno(file));
  // The duplicate in held_ keeps the file alive after this close.
  std::fclose(file);
  saved_ = held_ >= 0 ? ::dup(STDERR_FILENO) : -1;
  if (saved_ < 0 || ::dup2(held_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) ::close(saved_);
    if (held_ >= 0) ::close(held_);
    saved_ = held_ = -1;
  }
}

StderrCapture::~StderrCapture() {
  if (saved_ < 0) return;
  std::fflush(stderr);
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  ::close(held_);
}

std::string StderrCapture::LastLine() {
  if (held_ < 0) return {};
  std::fflush(stderr);
  const off_t size = ::lseek(held_, 0, SEEK_END);
  constexpr off_t kTail = 4096;
  const off_t from = size > kTail ? size - kTail : 0;
  std::string tail(static_cast<size_t>(size - from), '\0');
  // Descriptor 2 shares held_'s offset, which lseek left at the end; pread does not move it, so
  // later writes still append.
  const ssize_t got = ::pread(held_, tail.data(), tail.size(), from);
  tail.resize(got > 0 ? static_cast<size_t>(got) : 0);
  while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
    tail.pop_back();
  const size_t start = tail.rfind('\n');
  std::string line = start == std::string::npos ? tail : tail.substr(start + 1);
  if (line.size() > 200) line.resize(200);
  return line;
}

}  // namespace eng
