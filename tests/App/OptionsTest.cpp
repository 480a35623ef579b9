// The window's default video preparation: none when a person plays, the headless default of
// 3 frames when a script plays or a run is recorded (their traces must be the headless ones),
// and what --prepare-frames says whenever it is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "App/Options.h"

namespace {

TEST(Options, TheWindowPreparesVideosAtOnceOnlyWhenAPersonPlaysWithNoFramesAsked) {
  struct Case {
    std::vector<std::string> args;
    int prepareFrames;
  };
  const Case cases[] = {
      {{}, 0},
      {{"--script", "s.txt"}, 3},
      {{"--record", "r.txt"}, 3},
      {{"--prepare-frames", "5"}, 5},
      {{"--prepare-frames", "3"}, 3},
      {{"--script", "s.txt", "--prepare-frames", "0"}, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> words = {"riseeye"};
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    words.insert(words.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    riseeye::Options options;
    std::string error;
    ASSERT_EQ(riseeye::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, &error),
              riseeye::ParseResult::Run)
        << error;
    riseeye::UseWindowDefaults(options);
    EXPECT_EQ(options.session.prepareFrames, c.prepareFrames) << line;
  }
}

}  // namespace
