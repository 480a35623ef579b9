#pragma once
// Runs the built riseeye binary, as the app tests do.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace eng::test {

struct AppResult {
  int status = -1;
  std::string out;  // standard output, then standard error
};

// Runs riseeye with `args` (already quoted for the shell of this test only), after
// `environment` ("NAME=value ..."; empty for none).
inline AppResult RunApp(const std::string& args, const std::string& environment = "") {
  const std::string command = environment + (environment.empty() ? "" : " ") +
                              RISEEYE_BINARY_DIR "/App/riseeye " + args + " 2>&1";
  AppResult r;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 4096> buffer{};
  size_t n;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) r.out.append(buffer.data(), n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

}  // namespace eng::test
