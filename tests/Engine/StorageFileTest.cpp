// Everything of the storage module that touches the disk: the data folder, atomic writes,
// the preferences store and the background image file. Each test gets a data folder of its
// own, removed after it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"
#include "Engine/Storage/AtomicFile.h"
#include "Engine/Storage/BinaryStringFile.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Storage/KeyValueStore.h"
#include "Engine/Storage/OutputFile.h"

namespace eng {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Names = std::vector<std::string>;

// Checks how files are named, replaced, read and refused, always against real files in a temporary
// folder. The fixture makes that folder, points the process-wide data folder at it and restores
// the old setting afterwards. Tests place and inspect bytes with plain streams, then compare
// return values, captured log lines and captured trace events with what is expected; a capture
// sees only what happens while it exists, so where it is declared matters. Cases that need lower
// rights or a file size limit run in a child process, whose exit status carries the verdict.
class StorageFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    std::error_code ec;
    // The process id keeps test programs running side by side apart, and the serial number keeps
    // the tests of one process apart. A process id can be reused, so anything an earlier run left
    // under this name is removed first.
    dir_ = fs::temp_directory_path(ec) /
           ("riseeye-storage-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    fs::remove_all(dir_, ec);
    ASSERT_TRUE(fs::create_directories(dir_, ec)) << ec.message();
    previous_ = DataFolder();
    SetDataFolder(dir_);
  }

  void TearDown() override {
    // The setting is restored before the folder is deleted, so the data folder does not point at a
    // path that is gone.
    SetDataFolder(previous_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // Written and read directly, past the code under test.
  static void Put(const fs::path& file, std::string_view bytes) {
    // The stream is a temporary that is closed at the end of this statement, so the bytes are in
    // the file before the next line reads it. An existing file is emptied first.
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, just like an empty file; use List or
  // fs::exists where the difference matters.
  static std::string Get(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The order of a directory walk is unspecified, so the names are sorted and expected lists must
  // be sorted too. Subfolders, links and leftover temporary files are listed as well, which is how
  // the tests notice a stray one.
  static Names List(const fs::path& folder) {
    Names names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  fs::path previous_;
};

class TraceCapture : public TraceSink {
 public:
  // The old sink is remembered before this one takes its place and is put back on destruction, so
  // captures must end in the reverse order of their creation. Events are not passed on to the old
  // sink.
  TraceCapture() : previous_(Trace::Sink()) { Trace::SetSink(this); }
  ~TraceCapture() override { Trace::SetSink(previous_); }
  void OnTrace(const json& event) override { events.push_back(event); }
  std::vector<json> events;

 private:
  TraceSink* previous_;
};

// ---------------------------------------------------------------------------------------
// Data folder

using StorageDataFolder = StorageFolder;

TEST_F(StorageDataFolder, DataPathTakesOnlyPlainFileNames) {
  LogCapture log;
  EXPECT_EQ(DataPath("imageData.dat"), dir_ / "imageData.dat");
  EXPECT_EQ(DataPath("..hidden"), dir_ / "..hidden");
  EXPECT_TRUE(log.lines.empty());
  // The name must be a single path component: "..hidden" passed above because only the whole names
  // "." and ".." are special. The backslash is refused although Linux allows it in a file name. A
  // refusal gives an empty path and one error.
  for (const char* name : {"../x", "a/b", "/etc/passwd", "a\\b", "..", ".", ""}) {
    SCOPED_TRACE(name);
    log.lines.clear();
    EXPECT_TRUE(DataPath(name).empty());
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::Error);
  }
}

TEST_F(StorageDataFolder, TraceNamesFilesRelativeToTheFolder) {
  EXPECT_EQ(RelativeToDataFolder(DataPath("prefs.json")), "prefs.json");
  // The folder sub does not exist, so the path has to be shortened by its text and not by looking
  // at the disk. A path outside the data folder stays as it is.
  EXPECT_EQ(RelativeToDataFolder(dir_ / "sub" / ".." / "prefs.json"), "prefs.json");
  EXPECT_EQ(RelativeToDataFolder("/elsewhere/prefs.json"), "/elsewhere/prefs.json");
  // Appending an empty name adds a trailing slash, which must not become part of the stored folder
  // or of the relative names.
  SetDataFolder(dir_ / "");
  EXPECT_EQ(DataFolder(), dir_);
  EXPECT_EQ(RelativeToDataFolder(DataPath("prefs.json")), "prefs.json");
}

TEST(StorageDataFolderDefault, FollowsTheEnvironment) {
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* home;
    fs::path expected;
  };
  std::error_code ec;
  // XDG_DATA_HOME counts only when it is an absolute path; unset, empty and relative values fall
  // through to HOME. With neither variable the current folder is the base.
  const Case cases[] = {
      {"/x/data", "/h", "/x/data/riseeye"},
      {nullptr, "/h", "/h/.local/share/riseeye"},
      {"", "/h", "/h/.local/share/riseeye"},
      {"relative", "/h", "/h/.local/share/riseeye"},
      {nullptr, nullptr, fs::current_path(ec) / "riseeye-data"},
  };
  // The value is copied into a string because a later setenv or unsetenv may invalidate the
  // pointer that getenv returned. An unset variable stays distinct from an empty one, so that it
  // can be unset again.
  const auto saved = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const auto assign = [](const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  };
  const std::optional<std::string> xdg = saved("XDG_DATA_HOME");
  const std::optional<std::string> home = saved("HOME");
  for (const Case& c : cases) {
    assign("XDG_DATA_HOME", c.xdg);
    assign("HOME", c.home);
    // EXPECT and not ASSERT: an early return would skip the lines that put the environment back
    // for the tests that follow.
    EXPECT_EQ(DefaultDataFolder(), c.expected);
  }
  assign("XDG_DATA_HOME", xdg ? xdg->c_str() : nullptr);
  assign("HOME", home ? home->c_str() : nullptr);
}

// ---------------------------------------------------------------------------------------
// Atomic files

using StorageAtomicFile = StorageFolder;

TEST_F(StorageAtomicFile, ReplacesTheFileAndLeavesNothingElse) {
  SetDataFolder(dir_ / "new" / "deeper");  // created by the first write
  const fs::path file = DataPath("f.dat");
  TraceCapture trace;
  ASSERT_TRUE(WriteFileAtomically(file, "first"));
  ASSERT_TRUE(WriteFileAtomically(file, "second"));
  EXPECT_EQ(Get(file), "second");
  EXPECT_EQ(List(file.parent_path()), Names{"f.dat"});
  // The cap of 6 is exactly the file's length, so the cap itself is still allowed.
  EXPECT_EQ(ReadWholeFile(file, 6), "second");
  // The whole list is compared, so an additional event would fail the test too. Get and List above
  // leave none, since they bypass the traced functions.
  const std::vector<json> expected = {
      {{"ev", "file"}, {"op", "write"}, {"path", "f.dat"}, {"bytes", 5}},
      {{"ev", "file"}, {"op", "write"}, {"path", "f.dat"}, {"bytes", 6}},
      {{"ev", "file"}, {"op", "read"}, {"path", "f.dat"}, {"bytes", 6}},
  };
  EXPECT_EQ(trace.events, expected);
}

// Root writes into any folder, so the write runs as nobody in a child process.
[[noreturn]] void WriteAsNobody(const fs::path& file) {
  // The group goes first, because after setuid the process no longer has the right to change it.
  // Status 2 means that the rights could not be dropped, which the caller sees as a failure and
  // not as a refused write.
  if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
  LogCapture log;
  const bool written = WriteFileAtomically(file, "new");
  const bool reported = log.Count(LogLevel::Error) == 1 &&
                        log.lines[0].message.find("f.dat") != std::string::npos;
  // Status 0 needs both a refused write and exactly one error that names the file. _Exit ends the
  // child without running the exit handlers it shares with the test program.
  std::_Exit(!written && reported ? 0 : 1);
}

TEST_F(StorageAtomicFile, AnUnwritableFolderKeepsTheOldFile) {
  const fs::path folder = dir_ / "locked";
  const fs::path file = folder / "f.dat";
  std::error_code ec;
  fs::create_directories(folder, ec);
  Put(file, "old");
  // Creating or renaming a file needs write permission on its folder, not on the file, so this
  // blocks a replacement while the old file itself is untouched.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec, ec);
  EXPECT_EXIT(WriteAsNobody(file), ::testing::ExitedWithCode(0), "");
  // The rights are given back first: Get and List must be able to enter the folder, and TearDown
  // must be able to delete what is in it.
  fs::permissions(folder, fs::perms::owner_all, ec);
  EXPECT_EQ(Get(file), "old");
  EXPECT_EQ(List(folder), Names{"f.dat"});
}

TEST_F(StorageAtomicFile, AFailedRenameRemovesTheTemporaryFile) {
  // A file cannot be renamed over a folder, so the failure comes at the last step, when the
  // temporary file already exists. Listing the parent shows that it was cleaned up.
  const fs::path taken = dir_ / "taken";  // a folder where the file should go
  std::error_code ec;
  fs::create_directories(taken / "inside", ec);
  LogCapture log;
  EXPECT_FALSE(WriteFileAtomically(taken, "new"));
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  EXPECT_EQ(List(dir_), Names{"taken"});
  EXPECT_EQ(List(taken), Names{"inside"});
}

TEST_F(StorageAtomicFile, ReadsOnlyWhatFitsTheCap) {
  const fs::path file = dir_ / "f.dat";
  Put(file, "12345");
  LogCapture log;
  EXPECT_EQ(ReadWholeFile(file, 5), "12345");
  // With the largest cap there is, a sum such as cap + 1 would wrap to 0 and refuse the file, so
  // this pins down the arithmetic at the edge.
  EXPECT_EQ(ReadWholeFile(file, std::numeric_limits<size_t>::max()), "12345");
  EXPECT_EQ(ReadWholeFile(dir_ / "missing", 5), std::nullopt);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(ReadWholeFile(file, 4), std::nullopt);
  EXPECT_EQ(ReadWholeFile(dir_, 5), std::nullopt);
  // A missing file was quiet, while the file over its cap and the folder add one error each,
  // although all three give nullopt.
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
}

TEST_F(StorageAtomicFile, KeepAsideTakesTheFirstFreeName) {
  const fs::path file = dir_ / "prefs.json";
  // The numbering goes from no number straight to 2. The file's content is its expected suffix, so
  // reading the copy back shows which file it came from. Since the file is moved and not copied,
  // it is written anew in each round, and the call after the loop finds nothing to move.
  for (const char* suffix : {".damaged", ".damaged.2", ".damaged.3"}) {
    Put(file, suffix);
    const fs::path aside = KeepAside(file);
    EXPECT_EQ(aside.filename().string(), std::string("prefs.json") + suffix);
    EXPECT_EQ(Get(aside), suffix);
  }
  EXPECT_EQ(List(dir_), (Names{"prefs.json.damaged", "prefs.json.damaged.2",
                               "prefs.json.damaged.3"}));
  LogCapture log;
  EXPECT_TRUE(KeepAside(file).empty());
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
}

// ---------------------------------------------------------------------------------------
// Preferences

using StorageKeyValueStore = StorageFolder;

TEST_F(StorageKeyValueStore, KeepsIntsAndFloatsApart) {
  KeyValueStore store(DataPath("prefs.json"));
  store.Load();
  EXPECT_FALSE(store.dirty());
  store.SetInt("ToggleState", 1);
  store.SetFloat("GameVolume", 0.7f);
  EXPECT_TRUE(store.dirty());
  EXPECT_EQ(store.GetInt("ToggleState"), 1);
  EXPECT_EQ(store.GetFloat("GameVolume"), 0.7f);
  EXPECT_EQ(store.GetInt("Missing", -3), -3);
  EXPECT_FALSE(store.HasKey("Missing"));
  store.SetFloat("ToggleState", 0.5f);  // a key changes kind with its value
  EXPECT_EQ(store.GetFloat("ToggleState"), 0.5f);
  store.DeleteKey("ToggleState");
  EXPECT_FALSE(store.HasKey("ToggleState"));
  EXPECT_TRUE(store.HasKey("GameVolume"));
  store.DeleteAll();
  EXPECT_FALSE(store.HasKey("GameVolume"));
  EXPECT_FALSE(fs::exists(store.file()));  // only Save writes
}

// A file edited by hand may hold a key as the other kind: what converts without loss is
// read converted, anything else reads as the fallback with a copy of the file kept, since
// the next save replaces the value. One warning per key, naming it.
TEST_F(StorageKeyValueStore, AValueOfTheOtherKindIsConvertedOrTheFileKeptAside) {
  const fs::path file = DataPath("prefs.json");
  const std::string text = R"({"version": 1, "values": {
    "GameVolume": {"int": 1}, "ToggleState": {"float": 1}, "Big": {"int": 16777217},
    "Half": {"float": 0.5}, "Huge": {"float": 3e9}}})";
  Put(file, text);
  // Load is not called, so the first Get has to read the file itself. The log is captured from
  // here on and would show a complaint about the file as a whole.
  KeyValueStore store(file);
  LogCapture log;
  // 1 converts exactly in both directions. 16777217 is 2^24 + 1, which a float would round to
  // 16777216; 0.5 is no integer; and 3e9 is above the largest int, 2147483647. These three give
  // the fallback -1, a value the file does not hold.
  const struct {
    const char* key;
    bool asFloat;
    double read;
    const char* says;
  } cases[] = {
      {"GameVolume", true, 1.0, "\"GameVolume\" is stored as an integer, not a float (1); read as 1"},
      {"ToggleState", false, 1, "\"ToggleState\" is stored as a float, not an integer (1.0); read as 1"},
      {"Big", true, -1, "(16777217); kept a copy of the file as"},
      {"Half", false, -1, "(0.5); kept a copy of the file as"},
      {"Huge", false, -1, "(3000000000.0); kept a copy of the file as"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const double read = c.asFloat ? store.GetFloat(c.key, -1.0f) : store.GetInt(c.key, -1);
    EXPECT_EQ(read, c.read);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back().level, LogLevel::Warning);
    EXPECT_NE(log.lines.back().message.find(c.says), std::string::npos) << log.lines.back().message;
    // Read again: the same value, no second warning.
    const size_t lines = log.lines.size();
    EXPECT_EQ(c.asFloat ? store.GetFloat(c.key, -1.0f) : store.GetInt(c.key, -1), c.read);
    EXPECT_EQ(log.lines.size(), lines);
  }
  EXPECT_EQ(log.lines.size(), std::size(cases));
  EXPECT_EQ(Get(dir_ / "prefs.json.damaged"), text) << "the user's file as it was";
  // Half now becomes an integer and the save replaces its old value 0.5, which from then on exists
  // only in the copy.
  store.SetInt("Half", 0);
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(Get(dir_ / "prefs.json.damaged"), text) << "a save leaves the copy alone";
  EXPECT_EQ(List(dir_), (Names{"prefs.json", "prefs.json.damaged"})) << "one copy for them all";
}

TEST_F(StorageKeyValueStore, SavedValuesComeBackBitForBit) {
  // Values at the edges of the format: negative zero, 2^24, the smallest subnormal, the smallest
  // normal and the largest float, and the next float after 1, which is lost if too few decimal
  // digits are written.
  const float floats[] = {0.7f,
                          0.1f,
                          1.0f / 3.0f,
                          -0.0f,
                          16777216.0f,
                          std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::min(),
                          std::numeric_limits<float>::max(),
                          std::nextafter(1.0f, 2.0f)};
  const int ints[] = {0, -1, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
  {
    KeyValueStore store(DataPath("prefs.json"));
    for (size_t i = 0; i < std::size(floats); ++i) store.SetFloat("f" + std::to_string(i), floats[i]);
    for (size_t i = 0; i < std::size(ints); ++i) store.SetInt("i" + std::to_string(i), ints[i]);
    ASSERT_TRUE(store.Save());
    EXPECT_FALSE(store.dirty());
  }
  EXPECT_EQ(List(dir_), Names{"prefs.json"});
  KeyValueStore reloaded(DataPath("prefs.json"));
  LogCapture log;
  reloaded.Load();
  EXPECT_TRUE(log.lines.empty());
  for (size_t i = 0; i < std::size(floats); ++i) {
    SCOPED_TRACE(floats[i]);
    // The NaN fallback matches no stored value, so a lost key cannot pass. The bits are compared
    // because == would call -0.0f and 0.0f equal.
    const float back = reloaded.GetFloat("f" + std::to_string(i), std::nanf(""));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(floats[i]));
  }
  for (size_t i = 0; i < std::size(ints); ++i) {
    EXPECT_EQ(reloaded.GetInt("i" + std::to_string(i), 7), ints[i]);
  }
}

TEST_F(StorageKeyValueStore, ADamagedFileIsKeptAsideAndNothingOfItIsTaken) {
  // Several cases pair a sound "a" with a damaged "b", so taking over the good half would be
  // noticed. The integers lie one step outside the range of int, and 1e39 is beyond the largest
  // float, about 3.4e38. A missing version and version 2 are refused like broken JSON.
  const char* cases[] = {
      "",
      "not json",
      "[1, 2]",
      R"({"values": {"a": {"int": 1}}})",
      R"({"version": 2, "values": {"a": {"int": 1}}})",
      R"({"version": 1, "values": [1]})",
      R"({"version": 1, "values": {"a": {"int": 1}, "b": {"int": "x"}}})",
      R"({"version": 1, "values": {"a": {"int": 1}, "b": {"int": 1.5}}})",
      R"({"version": 1, "values": {"a": {"int": 1}, "b": {"int": 2147483648}}})",
      R"({"version": 1, "values": {"a": {"int": 1}, "b": {"int": -2147483649}}})",
      R"({"version": 1, "values": {"a": {"int": 1}, "b": {"float": 1e39}}})",
      R"({"version": 1, "values": {"a": {"int": 1}, "b": {"int": 1, "float": 1}}})",
      R"({"version": 1, "values": {"a": {"int": 1}, "b": 3}})",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    const fs::path file = DataPath("prefs.json");
    Put(file, text);
    KeyValueStore store(file);
    LogCapture log;
    store.Load();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
    const fs::path aside = dir_ / "prefs.json.damaged";
    EXPECT_NE(log.lines[0].message.find(file.string()), std::string::npos);
    EXPECT_NE(log.lines[0].message.find(aside.string()), std::string::npos);
    EXPECT_EQ(Get(aside), text);
    EXPECT_FALSE(store.HasKey("a"));

    // The damaged file has been moved out of the way, so the store can save under the usual name
    // and the next Load adds no warning.
    store.SetInt("b", 2);
    ASSERT_TRUE(store.Save());
    KeyValueStore next(file);
    next.Load();
    EXPECT_EQ(next.GetInt("b"), 2);
    EXPECT_EQ(log.lines.size(), 1u);
    std::error_code ec;
    // Otherwise the next case would find the name taken and its copy would become
    // prefs.json.damaged.2.
    fs::remove(aside, ec);
  }
}

TEST_F(StorageKeyValueStore, AMissingFileIsAQuietFreshStart) {
  KeyValueStore store(DataPath("prefs.json"));
  LogCapture log;
  store.Load();
  EXPECT_FALSE(store.HasKey("GameVolume"));
  EXPECT_EQ(store.GetFloat("GameVolume", 0.7f), 0.7f);
  EXPECT_TRUE(log.lines.empty());
  // Neither Load nor a Get with a fallback may create the file.
  EXPECT_TRUE(List(dir_).empty());
}

TEST_F(StorageKeyValueStore, AChangeBeforeLoadDoesNotDropTheFile) {
  {
    KeyValueStore first(DataPath("prefs.json"));
    first.SetInt("a", 1);
    ASSERT_TRUE(first.Save());
  }
  {
    KeyValueStore second(DataPath("prefs.json"));
    // The change has to bring in the file's values first. If the store began empty instead, this
    // save would write only b, and a would be lost.
    second.SetInt("b", 2);  // no Load() first
    ASSERT_TRUE(second.Save());
  }
  KeyValueStore third(DataPath("prefs.json"));
  EXPECT_EQ(third.GetInt("a"), 1);
  EXPECT_EQ(third.GetInt("b"), 2);
}

TEST_F(StorageKeyValueStore, SaveWritesEvenWhenNothingChanged) {
  KeyValueStore store(DataPath("prefs.json"));
  store.SetInt("a", 1);
  ASSERT_TRUE(store.Save());
  std::error_code ec;
  // The save above left nothing unsaved, so a Save that skipped the write for an unchanged store
  // would not bring the file back.
  fs::remove(store.file(), ec);
  EXPECT_TRUE(store.Save());
  EXPECT_TRUE(fs::exists(store.file()));
}

TEST_F(StorageKeyValueStore, AFailedSaveIsReportedAndStaysDirty) {
  Put(dir_ / "plain", "a file where the folder should be");
  // The parent of the file is itself a plain file, so no folder can be created there. The values
  // stay in memory and the store stays dirty, which lets a later Save try again.
  KeyValueStore store(dir_ / "plain" / "prefs.json");
  store.SetInt("a", 1);
  LogCapture log;
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
  EXPECT_TRUE(store.dirty());
  EXPECT_EQ(store.GetInt("a"), 1);
}

TEST_F(StorageKeyValueStore, RefusesWhatTheFileCannotHold) {
  KeyValueStore store(DataPath("prefs.json"));
  store.SetFloat("GameVolume", 0.5f);
  LogCapture log;
  // JSON has no form for NaN or the infinities, nor for the invalid UTF-8 in the key below. Each
  // refused call logs one warning, 3 + 1 = 4, and the value 0.5 set earlier stays. The count is
  // checked again after the reload, which must add none.
  for (float bad : {std::nanf(""), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    store.SetFloat("GameVolume", bad);
  }
  store.SetInt("bad\xFFkey", 1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 4);
  EXPECT_EQ(store.GetFloat("GameVolume"), 0.5f);
  EXPECT_FALSE(store.HasKey("bad\xFFkey"));
  ASSERT_TRUE(store.Save());
  KeyValueStore reloaded(DataPath("prefs.json"));
  EXPECT_EQ(reloaded.GetFloat("GameVolume"), 0.5f);
  EXPECT_EQ(log.Count(LogLevel::Warning), 4);
}

TEST_F(StorageKeyValueStore, TracesEachChangeAndSave) {
  KeyValueStore store(DataPath("prefs.json"));
  store.Load();
  TraceCapture trace;
  store.SetInt("ToggleState", 1);
  store.SetFloat("GameVolume", 0.7f);
  store.DeleteKey("ToggleState");
  ASSERT_TRUE(store.Save());
  const auto bytes = static_cast<int>(Get(store.file()).size());
  // The volume is expected as 0.7, although 0.7f widened to double is about 0.699999988, so the
  // trace has to write the float in its short decimal form. The file event comes before the save
  // event, and the byte count is taken from the disk.
  const std::vector<json> expected = {
      {{"ev", "prefs"}, {"op", "set"}, {"key", "ToggleState"}, {"value", 1}},
      {{"ev", "prefs"}, {"op", "set"}, {"key", "GameVolume"}, {"value", 0.7}},
      {{"ev", "prefs"}, {"op", "delete"}, {"key", "ToggleState"}, {"value", nullptr}},
      {{"ev", "file"}, {"op", "write"}, {"path", "prefs.json"}, {"bytes", bytes}},
      {{"ev", "prefs"}, {"op", "save"}, {"key", nullptr}, {"value", nullptr}},
  };
  EXPECT_EQ(trace.events, expected);
}

// ---------------------------------------------------------------------------------------
// Background image file

using StorageStringFile = StorageFolder;

TEST_F(StorageStringFile, SavesTheStreamAndReadsItBack) {
  const fs::path file = DataPath("imageData.dat");
  ASSERT_TRUE(SaveStringFile(file, "sky"));
  ASSERT_TRUE(SaveStringFile(file, "bg1"));
  // The file must hold exactly the encoder's bytes, which ties this test to those that check the
  // encoding byte by byte.
  EXPECT_EQ(Get(file), EncodeStringFile("bg1"));
  const StringFileLoad load = LoadStringFile(file);
  EXPECT_EQ(load.status, StringFileStatus::Ok);
  EXPECT_EQ(load.value, "bg1");
  EXPECT_EQ(List(dir_), Names{"imageData.dat"});
}

// The file adds 23 fixed bytes to the text, 22 before the length and 1 after the text, and the
// length itself takes 3 bytes here. So the longest name gives a file of exactly the cap, which
// still loads, and one more letter makes it too large.
TEST_F(StorageStringFile, TellsMissingFromDamaged) {
  // The largest name whose file still fits the cap.
  const std::string longest(kStringFileMaxBytes - 23 - 3, 'a');
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file; empty: a folder in its place
    StringFileStatus status;
  };
  const Case cases[] = {
      {"missing", std::nullopt, StringFileStatus::Missing},
      {"largest", EncodeStringFile(longest), StringFileStatus::Ok},
      {"too large", EncodeStringFile(longest + "a"), StringFileStatus::Damaged},
      {"foreign", std::string("PNG image"), StringFileStatus::Damaged},
      {"a folder", std::string(), StringFileStatus::Damaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_ / c.name;
    std::error_code ec;
    if (c.bytes && c.bytes->empty()) fs::create_directory(file, ec);
    else if (c.bytes) Put(file, *c.bytes);
    LogCapture log;
    const StringFileLoad load = LoadStringFile(file);
    EXPECT_EQ(load.status, c.status);
    // A reason is given exactly when the status is Damaged. Loading logs nothing itself, so
    // reporting is left to the caller.
    EXPECT_EQ(load.reason.empty(), c.status != StringFileStatus::Damaged);
    EXPECT_TRUE(log.lines.empty());
  }
}

TEST_F(StorageStringFile, RefusesToSaveWhatCouldNotBeReadBack) {
  const fs::path file = DataPath("imageData.dat");
  ASSERT_TRUE(SaveStringFile(file, "bg1"));
  // The second text is as long as the cap by itself, so the bytes around it push the file over.
  // Both are refused before the old file is touched.
  for (const std::string& text : {std::string("bg\xFF"), std::string(kStringFileMaxBytes, 'a')}) {
    LogCapture log;
    EXPECT_FALSE(SaveStringFile(file, text));
    EXPECT_EQ(log.Count(LogLevel::Error), 1);
  }
  EXPECT_EQ(LoadStringFile(file).value, "bg1");
}

}  // namespace
}  // namespace eng

namespace eng {
namespace {

// With every name up to ".damaged.1000" taken, the damaged file still gets a name of its own
// and nothing taken is overwritten.
TEST_F(StorageKeyValueStore, ADamagedFileIsKeptAsideHoweverManyCopiesAreThere) {
  const fs::path file = dir_ / "prefs.json";
  Put(dir_ / "prefs.json.damaged", "copy 1");
  for (int copy = 2; copy <= 1000; ++copy)
    Put(dir_ / ("prefs.json.damaged." + std::to_string(copy)), "copy " + std::to_string(copy));
  Put(file, "{\"version\": 1, \"values\": {\"volume\":");
  LogCapture log;
  KeyValueStore store(file);
  // Setting a value makes the store read the file, which is cut off in the middle of its JSON;
  // that is when it is moved aside, before the save writes a new one.
  store.SetInt("loop", 1);
  ASSERT_TRUE(store.Save());
  EXPECT_EQ(Get(dir_ / "prefs.json.damaged.1001"), "{\"version\": 1, \"values\": {\"volume\":");
  EXPECT_EQ(Get(dir_ / "prefs.json.damaged"), "copy 1");
  EXPECT_EQ(Get(dir_ / "prefs.json.damaged.1000"), "copy 1000");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].message.find("kept it as"), std::string::npos) << log.lines[0].message;
  EXPECT_EQ(List(dir_).size(), 1002u) << "the thousand copies, the new copy and the new file";
}

// Runs `body` in a child process that may write no file larger than `bytes` (a write past
// it fails with EFBIG, as on a full disk); the child's exit status is body's answer (10: the
// limit could not be set).
int StatusOfAChildWithRoomFor(rlim_t bytes, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  // Writing past the limit also raises SIGXFSZ, which by default kills the process; ignored, it
  // lets the write return EFBIG. The body works on a copy of the parent's memory, so only files
  // and the exit status get back. _exit leaves the parent's buffered output and exit handlers
  // alone.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    ::_exit(::setrlimit(RLIMIT_FSIZE, &limit) != 0 ? 10 : body());
  }
  int status = 0;
  // A child that was killed by a signal has no exit status and gives -1, which no body returns.
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A save that runs out of room (here: the process may write no file larger than 100 bytes)
// keeps the old file whole, leaves no temporary file, and says so once.
TEST_F(StorageAtomicFile, ASaveThatRunsOutOfRoomKeepsTheOldFileAndSaysSoOnce) {
  const fs::path prefs = dir_ / "prefs.json";
  const fs::path image = dir_ / "imageData.dat";
  {
    KeyValueStore store(prefs);
    store.SetInt("a", 1);
    ASSERT_TRUE(store.Save());
    ASSERT_TRUE(SaveStringFile(image, "bg1"));
  }
  const std::string oldPrefs = Get(prefs), oldImage = Get(image);
  // The old file must fit the limit, so that the failure can come only from the larger new
  // content.
  ASSERT_LT(oldPrefs.size(), 100u);
  // Failed gtest checks in the child would not reach the parent, so each step has a number of its
  // own. Twenty entries of at least 16 bytes, such as "key0":{"int":0}, make over 300 bytes, and
  // the text of 200 bytes is also past the limit. The log counts both saves, hence 1 and then 2.
  const int status = StatusOfAChildWithRoomFor(100, [&] {
    LogCapture log;
    KeyValueStore store(prefs);
    for (int i = 0; i < 20; ++i) store.SetInt("key" + std::to_string(i), i);
    if (store.Save()) return 11;
    if (log.Count(LogLevel::Error) != 1) return 12;
    if (SaveStringFile(image, std::string(200, 'x'))) return 13;
    if (log.Count(LogLevel::Error) != 2) return 14;
    return 0;
  });
  EXPECT_EQ(status, 0) << "10: no limit, 11: saved, 12-14: not one error a save";
  EXPECT_EQ(Get(prefs), oldPrefs);
  EXPECT_EQ(Get(image), oldImage);
  EXPECT_EQ(List(dir_), (Names{"imageData.dat", "prefs.json"})) << "no temporary file is left";
}

TEST_F(StorageAtomicFile, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
  const pid_t ended = ::fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) ::_exit(0);
  // Waiting collects the child, so its id belongs to no process any more; an ended child that was
  // not waited for would still count as existing.
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string gone = std::to_string(ended), self = std::to_string(::getpid()),
                    running = std::to_string(::getppid());
  // Two names go: the one of the ended process and the one with this process's own id. The
  // parent's stays because it is running, "notes.tmp.x.1" because x is no process id, and the name
  // that ends after the id because it lacks the last number.
  const Names files = {"prefs.json.tmp." + gone + ".3",  "imageData.dat.tmp." + self + ".1",
                       "prefs.json.tmp." + running + ".2", "notes.tmp.x.1",
                       "prefs.json.tmp." + gone,         "prefs.json"};
  for (const std::string& name : files) Put(dir_ / name, "x");
  LogCapture log;
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir_), 2);
  Names left = {"notes.tmp.x.1", "prefs.json", "prefs.json.tmp." + gone,
                "prefs.json.tmp." + running + ".2"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(List(dir_), left)
      << "a running process's file and names of another shape stay";
  EXPECT_EQ(log.lines.size(), 1u);
}

// ---------------------------------------------------------------------------------------
// Outputs (snapshots, screenshots, traces, timelines, recordings)

using StorageOutputFile = StorageFolder;

ino_t InodeOf(const fs::path& file) {
  // lstat describes a link itself instead of its target. A changed inode number tells a file
  // renamed into place from one that was overwritten.
  struct stat info {};
  return ::lstat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(StorageOutputFile, RegularFilesAndNewNamesAreReplacedWholeAndLinksLeadToTheirTarget) {
  std::error_code ec;
  fs::create_directories(dir_ / "sub", ec);
  Put(dir_ / "old.txt", "old");
  Put(dir_ / "target.txt", "old");
  fs::create_symlink("target.txt", dir_ / "link", ec);
  fs::create_symlink("link", dir_ / "link-to-link", ec);
  // A relative link counts from the folder it lies in, so "../new-by-link.txt" inside sub means a
  // new file beside sub, wherever the process was started.
  fs::create_symlink("../new-by-link.txt", dir_ / "sub" / "dangling", ec);
  const ino_t oldInode = InodeOf(dir_ / "old.txt");
  // The name given to WriteOutput and the file where the bytes must land. Two cases end in
  // target.txt, so the text includes the name that was used and an earlier write cannot pass for a
  // later one.
  struct Case {
    fs::path name, written;
  };
  const Case cases[] = {
      {dir_ / "new.txt", dir_ / "new.txt"},
      {dir_ / "old.txt", dir_ / "old.txt"},
      {dir_ / "link", dir_ / "target.txt"},
      {dir_ / "link-to-link", dir_ / "target.txt"},
      {dir_ / "sub" / "dangling", dir_ / "new-by-link.txt"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_TRUE(WriteOutput(c.name, "new " + c.name.filename().string(), &why)) << c.name << why;
    EXPECT_EQ(Get(c.written), "new " + c.name.filename().string()) << c.name;
  }
  // Renamed into place, never written over: a reader of the old file kept it whole.
  EXPECT_NE(InodeOf(dir_ / "old.txt"), oldInode);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link") && fs::is_symlink(dir_ / "link-to-link") &&
              fs::is_symlink(dir_ / "sub" / "dangling"));
  EXPECT_EQ(List(dir_), (Names{"link", "link-to-link", "new-by-link.txt", "new.txt", "old.txt",
                               "sub", "target.txt"}));
  EXPECT_EQ(List(dir_ / "sub"), Names{"dangling"});
}

TEST_F(StorageOutputFile, AnythingElseIsRefusedAndLeftAsItWas) {
  std::error_code ec;
  fs::create_directories(dir_ / "folder", ec);
  // Opening a FIFO for writing blocks until somebody reads from it, so an output that did not
  // check the type first could hang here.
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  // A null device of the test's own (where the test may make one): a fault here replaces
  // that node, never the system's.
  const bool device = ::mknod((dir_ / "device").c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0;
  fs::create_symlink("device", dir_ / "to-device", ec);
  fs::create_symlink("loop-b", dir_ / "loop-a", ec);
  fs::create_symlink("loop-a", dir_ / "loop-b", ec);
  struct Case {
    fs::path name;
    std::string why;
  };
  const Case cases[] = {
      {dir_ / "device", "not a regular file (a character device)"},
      {dir_ / "to-device", "not a regular file (a character device)"},
      {dir_ / "fifo", "not a regular file (a FIFO)"},
      {dir_ / "folder", "not a regular file (a folder)"},
      {dir_ / "folder/", "no file name"},
      {dir_ / "loop-a", "too many symbolic links"},
      {dir_ / "none" / "x.txt", "the folder " + (dir_ / "none").string() + " does not exist"},
      {"", "no file name"},
  };
  for (const Case& c : cases) {
    // Making a device node needs privileges. Without the node, to-device is a dangling link, which
    // would be a valid new name, so both cases are left out.
    if (!device && c.name.string().find("device") != std::string::npos) continue;
    std::string why;
    EXPECT_FALSE(WriteOutput(c.name, "bytes", &why)) << c.name;
    EXPECT_EQ(why, c.why) << c.name;
  }
  EXPECT_EQ(fs::symlink_status(dir_ / "fifo").type(), fs::file_type::fifo);
  if (device) {
    EXPECT_EQ(fs::symlink_status(dir_ / "device").type(), fs::file_type::character);
  }
  Names left = {"fifo", "folder", "loop-a", "loop-b", "to-device"};
  // "device" sorts before "fifo", so putting it in front keeps the expected list in the order that
  // List returns.
  if (device) left.insert(left.begin(), "device");
  EXPECT_EQ(List(dir_), left);
}

// A write that fails (here: the process may write no file larger than 100 bytes) and an
// output dropped before it was finished leave the old file whole and nothing beside it.
TEST_F(StorageOutputFile, AFailedOrUnfinishedOutputLeavesTheOldFileAndNothingElse) {
  const fs::path file = dir_ / "trace.jsonl";
  Put(file, "old");
  {
    OutputFile out;
    std::string why;
    ASSERT_TRUE(out.Open(file, &why)) << why;
    // Commit is not called, so leaving this block must discard the text.
    out.stream() << "half of a trace";
  }
  EXPECT_EQ(Get(file), "old");
  EXPECT_EQ(List(dir_), Names{"trace.jsonl"});
  const int status = StatusOfAChildWithRoomFor(100, [&] {
    OutputFile out;
    std::string why;
    if (!out.Open(file, &why)) return 11;
    // The lines come to far more than 100 bytes, but the stream may buffer them, so a write can
    // fail long after the << that caused it. Commit has to report the failure, with the system's
    // text for EFBIG as the reason.
    for (int i = 0; i < 10000; ++i) out.stream() << "line " << i << '\n';
    if (out.Commit(&why)) return 12;
    return why == "cannot write the temporary file (File too large)" ? 0 : 13;
  });
  EXPECT_EQ(status, 0) << "11: not opened, 12: reported as written, 13: another reason";
  EXPECT_EQ(Get(file), "old");
  EXPECT_EQ(List(dir_), Names{"trace.jsonl"});
}

}  // namespace
}  // namespace eng
