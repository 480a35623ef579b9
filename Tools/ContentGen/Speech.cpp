#include "ContentGen/Speech.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>

#include "ContentGen/Files.h"
#include "ContentGen/Json.h"
#include "ContentGen/Wav.h"

extern char** environ;

namespace contentgen {

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  if (argv.empty()) return -1;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Close-on-exec on both ends: programs started by other threads at the same time must not
  // inherit our write end, or our read would wait for them too.
  int pipeFds[2] = {-1, -1};
  if (output && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output) {
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (output) {
    close(pipeFds[1]);
    if (spawned == 0) {
      char buffer[4096];
      for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n > 0)
          output->append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
          break;
      }
    }
    close(pipeFds[0]);
  }
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Speech Speech::Probe() {
  Speech speech;
  std::string output;
  if (RunProgram({"espeak-ng", "--version"}, &output) == 0) {
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    speech.identity_ = output.empty() ? "espeak-ng" : output;
  }
  return speech;
}

std::optional<std::vector<float>> Speech::Say(const std::string& text, const Voice& voice,
                                              const std::string& tempDir,
                                              std::string& error) const {
  if (!Available()) {
    error = "espeak-ng is not available";
    return std::nullopt;
  }
  static std::atomic<unsigned> counter{0};
  const std::string stem = tempDir + "/speech" + std::to_string(getpid()) + "-" +
                           std::to_string(counter.fetch_add(1)) + kPartSuffix.data();
  const std::string textPath = stem + ".txt", wavPath = stem + ".wav";
  if (std::string e = WriteFileAtomic(textPath, text); !e.empty()) {
    error = e;
    return std::nullopt;
  }
  std::string output;
  const int status =
      RunProgram({"espeak-ng", "-b", "1", "-v", voice.name, "-s", std::to_string(voice.speed), "-p",
                  std::to_string(voice.pitch), "-w", wavPath, "-f", textPath},
                 &output);
  std::optional<std::string> bytes = ReadFile(wavPath);
  std::error_code ec;
  fs::remove(textPath, ec);
  fs::remove(wavPath, ec);
  if (status != 0 || !bytes) {
    error = Cat({"espeak-ng failed (status ", std::to_string(status), "): ", output});
    return std::nullopt;
  }
  std::optional<WavInfo> wav = DecodeWav(*bytes);
  if (!wav || wav->rate <= 0) {
    error = "espeak-ng wrote no readable WAV";
    return std::nullopt;
  }
  if (wav->rate == kSampleRate) return std::move(wav->mono);
  // Linear resampling: speech only needs to stay intelligible, not hi-fi.
  const double step = static_cast<double>(wav->rate) / kSampleRate;
  const size_t n = static_cast<size_t>(std::floor(wav->mono.size() / step));
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    const double src = i * step;
    const size_t k = static_cast<size_t>(src);
    const float t = static_cast<float>(src - k);
    const float a = wav->mono[k], b = k + 1 < wav->mono.size() ? wav->mono[k + 1] : a;
    out[i] = a + (b - a) * t;
  }
  return out;
}

}  // namespace contentgen
