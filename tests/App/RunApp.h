#pragma once
// Runs the built riseeye binary, as the app tests do.
#include <gtest/gtest.h>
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

// Plays the script file in a window of `screen` ("WxH") on SDL's offscreen driver, with the
// build's resources and the data folder `dataDir` (leak checks off: Mesa's drivers keep their
// allocations to the end of the process). False, with the failure added, when it did not run
// to its end in a window.
inline bool PlayInWindow(const std::string& script, const std::string& screen,
                         const std::string& dataDir) {
  const AppResult r = RunApp("--script '" + script + "' --screen " + screen +
                                 " --resources " RISEEYE_RESOURCE_DIR " --data-dir '" + dataDir +
                                 "'",
                             "SDL_VIDEODRIVER=offscreen ASAN_OPTIONS=detect_leaks=0");
  EXPECT_EQ(r.status, 0) << r.out;
  if (r.out.find("running headless instead") != std::string::npos) {
    ADD_FAILURE() << "no GL ES 2 context here: " << r.out;
    return false;
  }
  return r.status == 0;
}

}  // namespace eng::test
