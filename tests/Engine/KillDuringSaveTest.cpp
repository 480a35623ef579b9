// SIGKILL at random points while a process saves the store and the background image file,
// many times: every restart finds the old or the new values, never a damaged file, and no
// temporary file is left once the start has cleaned up.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "Engine/Core/Log.h"
#include "Engine/Storage/AtomicFile.h"
#include "Engine/Storage/BinaryStringFile.h"
#include "Engine/Storage/KeyValueStore.h"
#include "tests/Support/TempDir.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {
// RISEEYE_KILLS=N runs N kills instead (a longer run by hand).
int Kills() {
  const char* n = std::getenv("RISEEYE_KILLS");
  return n && std::atoi(n) > 0 ? std::atoi(n) : 100;
}

pid_t StartSaving(const fs::path& data, int firstRound) {
  const std::string helper = RISEEYE_BINARY_DIR "/tests/save_loop";
  const std::string round = std::to_string(firstRound);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(helper.c_str(), helper.c_str(), data.c_str(), round.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return pid;
}
}  // namespace

TEST(KillDuringSave, EveryRestartFindsWholeFiles) {
  test::TempDir dir;
  const fs::path data = dir.path() / "data";
  fs::create_directories(data);
  std::mt19937 random(14);  // fixed: the same kill points every run
  std::uniform_int_distribution<int> delayMicros(0, 8000);
  int lastRound = 0, lastPicture = 0, leftovers = 0, changes = 0;
  const int kills = Kills();
  for (int kill = 0; kill < kills; ++kill) {
    const pid_t pid = StartSaving(data, lastRound + 1);
    ASSERT_GT(pid, 0);
    // Once the helper has saved a round of its own, at a random point of the rounds after.
    for (int waited = 0; waited < 20000 && KeyValueStore(data / "prefs.json").GetInt("a") <= lastRound;
         ++waited)
      ::usleep(500);
    ::usleep(static_cast<useconds_t>(delayMicros(random)));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the helper ended by itself, status " << status;

    // The restart: stale temporaries go, then both files are read as the app reads them.
    LogCapture log;
    leftovers += RemoveStaleTemporaryFiles(data);
    KeyValueStore store(data / "prefs.json");
    store.Load();
    const StringFileLoad image = LoadStringFile(data / "imageData.dat");
    EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "kill " << kill << ": a damaged store";
    EXPECT_NE(image.status, StringFileStatus::Damaged) << "kill " << kill << ": " << image.reason;
    for (const auto& entry : fs::directory_iterator(data))
      EXPECT_EQ(entry.path().filename().string().find(".tmp."), std::string::npos)
          << "kill " << kill << ": left " << entry.path();
    if (!store.HasKey("a")) continue;  // killed before the first save ended
    const int a = store.GetInt("a"), b = store.GetInt("b");
    EXPECT_EQ(a, b) << "kill " << kill << ": one round's values";
    EXPECT_GE(a, lastRound) << "kill " << kill << ": older than what was there";
    if (image.status == StringFileStatus::Ok) {
      const int picture = std::stoi(image.value.substr(3));
      // Each round saves the store first: the picture is of that round or an earlier one,
      // and never older than the one read at the last restart.
      EXPECT_TRUE(picture <= a && picture >= lastPicture)
          << "kill " << kill << ": picture " << picture << " beside round " << a << ", last "
          << lastPicture;
      lastPicture = picture;
    }
    if (a > lastRound) ++changes;
    lastRound = a;
  }
  EXPECT_EQ(changes, kills) << "every kill came while the helper was saving";
  RecordProperty("temporaries_removed", leftovers);
}
