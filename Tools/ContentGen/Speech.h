#pragma once
// Spoken lines through the espeak-ng program, when it is installed. The program is started
// with posix_spawnp and an argument vector (never a shell), and the text goes through a file,
// so no text from the tables is ever read as a command or an option.
#include <optional>
#include <string>
#include <vector>

namespace contentgen {

struct Voice {
  std::string name = "en";
  int speed = 165;  // words per minute
  int pitch = 50;   // 0 … 99
};

class Speech {
 public:
  // Asks the installed espeak-ng for its version; unavailable when it cannot be started.
  static Speech Probe();
  static Speech Unavailable() { return Speech(); }

  bool Available() const { return !identity_.empty(); }
  // The program's version line, or "none": part of every spoken recipe's hash.
  std::string Identity() const { return Available() ? identity_ : "none"; }

  // Samples at kSampleRate, or nullopt with `error` set. Temporary files go to tempDir.
  std::optional<std::vector<float>> Say(const std::string& text, const Voice& voice,
                                        const std::string& tempDir, std::string& error) const;

 private:
  std::string identity_;
};

// Runs argv[0] from PATH with argv; returns its exit status (-1 when it could not be started)
// and, when output is given, what it wrote to stdout and stderr.
int RunProgram(const std::vector<std::string>& argv, std::string* output);

}  // namespace contentgen
