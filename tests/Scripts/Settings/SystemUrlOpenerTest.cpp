// The desktop browser opener, run against a stand-in opener program that records the
// arguments it was given.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine/Backends/System/SystemUrlOpener.h"
#include "tests/Support/TempDir.h"

using namespace eng;
namespace fs = std::filesystem;

namespace {

class SettingsSystemUrlOpener : public ::testing::Test {
 protected:
  SettingsSystemUrlOpener() {
    // Writes its argument count and each argument, NUL-terminated, to args; the file is
    // renamed into place so a reader never sees half of it.
    const fs::path script = dir.Write("opener", "#!/bin/sh\n"
                                                "out='" + (dir.path() / "args").string() + "'\n"
                                                "printf '%s\\0' \"$#\" \"$@\" > \"$out.tmp\"\n"
                                                "mv \"$out.tmp\" \"$out\"\n");
    fs::permissions(script, fs::perms::owner_all);
    program = script.string();
  }

  // The arguments the stand-in received, its own name left out.
  std::vector<std::string> Recorded() const {
    std::ifstream in(dir.path() / "args", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t end; (end = bytes.find('\0', start)) != std::string::npos; start = end + 1)
      fields.push_back(bytes.substr(start, end - start));
    if (fields.empty() || fields.front() != std::to_string(fields.size() - 1)) return {"?"};
    fields.erase(fields.begin());
    return fields;
  }

  test::TempDir dir;
  std::string program;
};

TEST_F(SettingsSystemUrlOpener, AUrlWithShellMetacharactersArrivesAsOneArgument) {
  const fs::path marker = dir.path() / "ran";
  const std::string url = "https://example.com/riseeye?a=1&b=2;touch " + marker.string() +
                          " | $(touch " + marker.string() + ") `touch " + marker.string() +
                          "` 'q' \"d\" > x\n*";
  SystemUrlOpener opener(program);
  ASSERT_TRUE(opener.Open(url));
  EXPECT_TRUE(opener.WaitForAll());
  EXPECT_EQ(Recorded(), std::vector<std::string>{url});
  EXPECT_FALSE(fs::exists(marker)) << "no shell read the URL";
  EXPECT_EQ(opener.running(), 0);
}

TEST_F(SettingsSystemUrlOpener, RefusesWhatTheOpenerWouldTakeForAnOption) {
  SystemUrlOpener opener(program);
  for (const char* url : {"--help", "-x https://example.com", ""}) {
    EXPECT_FALSE(opener.Open(url)) << url;
  }
  EXPECT_EQ(opener.running(), 0);
  EXPECT_FALSE(fs::exists(dir.path() / "args"));
}

TEST_F(SettingsSystemUrlOpener, AMissingProgramIsAFailureNotAChild) {
  SystemUrlOpener opener((dir.path() / "no-such-opener").string());
  EXPECT_FALSE(opener.Open("https://example.com/riseeye"));
  EXPECT_EQ(opener.running(), 0);
}

}  // namespace
