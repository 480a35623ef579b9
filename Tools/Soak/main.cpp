// soak: plays the default scene as a restless child would for a stretch of simulated time
// (see README.md in this folder) and says whether the app held up.
//
//   soak [--minutes M] [--seed N] [--memory-every S] [--scene PATH] [--map FILE]
//        [--resources DIR] [--data-dir DIR] [--commands FILE] [--quiet]
//
// Exit status: 0 the run passed, 1 it failed (the reasons are printed), 2 bad options.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Engine/Session/EngineTypes.h"
#include "Engine/Storage/OutputFile.h"
#include "Tools/Soak/Soak.h"

namespace {

const char* const kUsage =
    "usage: soak [options]\n"
    "\n"
    "Plays the default scene headless as a restless child would: taps, presses and holds,\n"
    "drags, stray touches, second fingers, the toy's tricks, the background, restarts.\n"
    "Fails unless every control was reached, a transformation, a wall choice and a video\n"
    "happened, and the device button still answers a press at the end.\n"
    "\n"
    "  --minutes M        simulated minutes to play (default 1; at most 10080, a week)\n"
    "  --seed N           the run's seed (default 1): one seed, one run\n"
    "  --memory-every S   simulated seconds between memory samples (default 60)\n"
    "  --scene PATH       scene file (default: the default scene)\n"
    "  --map FILE         what the child knows of the scene (default: the default scene's)\n"
    "  --resources DIR    generated resource tree (default: the build's Resources)\n"
    "  --data-dir DIR     data folder (default: a fresh temporary one, removed afterwards)\n"
    "  --commands FILE    write every command given: a script that plays the run again\n"
    "  --quiet            no progress lines, only the report\n";

// The whole text must be one finite number from min to max, both included: "5" passes, "5x" stops
// strtod early and is refused. errno is cleared first because strtod sets it on a range error but
// does not reset it. On failure `out` may already be overwritten, so callers must not go on with
// it.
bool ParseNumber(const std::string& text, double min, double max, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  return errno == 0 && end == text.c_str() + text.size() && std::isfinite(out) && out >= min &&
         out <= max;
}

// A sign in front is refused before the call because strtoull accepts one: "-1" would wrap round
// to 18446744073709551615 and pass as a seed.
bool ParseWhole(const std::string& text, unsigned long long& out) {
  if (text.empty() || text[0] == '-' || text[0] == '+') return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtoull(text.c_str(), &end, 10);
  return errno == 0 && end == text.c_str() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  eng::RegisterEngineTypes();
  soak::SoakOptions options;
  // The build's defaults go in before the arguments are read, so an option simply overwrites them.
  options.session.scene = RISEEYE_DEFAULT_SCENE;
  options.session.resources = RISEEYE_DEFAULT_RESOURCES;
  std::string map = RISEEYE_DEFAULT_SCENE_MAP;
  bool quiet = false;
  // Lives outside the loop because options.commands points at its stream for the whole run.
  eng::OutputFile commands;
  std::string commandsFile;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--quiet") {
      quiet = true;
      continue;
    }
    // Every option handled below takes a value, so a last argument standing alone ends here:
    // "--seed" needs a value, "foo" is an unknown argument.
    if (i + 1 >= argc) {
      std::cerr << "soak: "
                << (arg.rfind("--", 0) == 0 ? arg + " needs a value" : "unknown argument " + arg)
                << "\n"
                << kUsage;
      return 2;
    }
    // The next argument is taken whatever it looks like, even when it begins with "--".
    const std::string value = argv[++i];
    unsigned long long whole = 0;
    // Only the numeric options can clear this; paths are taken as given and fail later, where they
    // are opened.
    bool ok = true;
    if (arg == "--minutes")
      ok = ParseNumber(value, 0, 10080, options.minutes);
    else if (arg == "--memory-every")
      ok = ParseNumber(value, 1, 1e9, options.memoryEverySeconds);
    else if (arg == "--seed")
      ok = ParseWhole(value, whole), options.session.seed = whole;
    else if (arg == "--scene")
      options.session.scene = value;
    else if (arg == "--map")
      map = value;
    else if (arg == "--resources")
      options.session.resources = value;
    else if (arg == "--data-dir")
      options.session.dataDir = value;
    else if (arg == "--commands") {
      std::string why;
      // Opened while the options are read, so an unwritable path stops the program before a long
      // run rather than after it.
      if (!commands.Open(value, &why)) {
        std::cerr << "soak: cannot write the commands to " << value << ": " << why << "\n";
        return 2;
      }
      commandsFile = value;
      options.commands = &commands.stream();
    } else {
      std::cerr << "soak: unknown option " << arg << "\n" << kUsage;
      return 2;
    }
    if (!ok) {
      std::cerr << "soak: " << arg << " does not take " << value << "\n" << kUsage;
      return 2;
    }
  }
  std::string error;
  // Loaded once all arguments are read, since --map may come anywhere among them.
  if (!soak::LoadSceneMap(map, options.map, &error)) {
    std::cerr << "soak: " << error << "\n";
    return 2;
  }
  // Progress goes to stderr and the report to stdout, so the report can be redirected by itself.
  if (!quiet) options.progress = &std::cerr;
  const soak::SoakReport report = soak::RunSoak(options);
  soak::WriteReport(report, std::cout);
  std::string why;
  // Committed whether the run passed or failed, so that a failed run can be played again from its
  // commands. A failed commit gives status 2 even after a pass, with the report already printed.
  if (options.commands && !commands.Commit(&why)) {
    std::cerr << "soak: cannot write the commands to " << commandsFile << ": " << why << "\n";
    return 2;
  }
  return report.passed() ? 0 : 1;
}
