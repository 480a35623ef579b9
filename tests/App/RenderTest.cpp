// `riseeye render` end to end: what it renders from a recording, and what it leaves when it
// cannot (the output rule's refusals are in RiseeyeTest's table of outputs).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/App/RunApp.h"
#include "tests/Support/DecodedVideo.h"
#include "tests/Support/TempDir.h"

namespace {

// Mesa's drivers keep allocations to the end of the process (see tests/CMakeLists.txt).
eng::test::AppResult RunRender(const std::string& args, const std::string& environment = "") {
  return eng::test::RunApp(args, environment + " ASAN_OPTIONS=detect_leaks=0");
}

class Render : public ::testing::Test {
 protected:
  std::string Args(const std::filesystem::path& script, const std::filesystem::path& video) const {
    return "render '" + script.string() + "' '" + video.string() + "' --resources " +
           RISEEYE_RESOURCE_DIR + " --data-dir '" + dir.path().string() + "/data'";
  }
  // Names in the folder other than `keep` (a temporary file left behind shows here).
  int OtherFiles(const std::string& keep) const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
      if (e.path().filename() != keep && e.path().filename() != "data") ++n;
    return n;
  }
  eng::test::TempDir dir;
};

TEST_F(Render, ARecordingRendersAtTheScreenAndRateItsFirstLineNames) {
  // A window resized to odd sides records them; the file keeps the even part.
  const auto script = dir.Write("seen.txt",
                                "# recorded on a 201x357 screen at 30 fps: play it with --script "
                                "FILE --screen 201x357 --fps 30\n"
                                "frames 12\n");
  const auto video = dir.path() / "seen.mp4";
  const auto r = RunRender(Args(script, video));
  ASSERT_EQ(r.status, 0) << r.out;
  // Not on a terminal: no progress line, and nothing else to say.
  EXPECT_EQ(r.out, "");
  const eng::test::DecodedVideo decoded = eng::test::DecodeVideo(video.string());
  EXPECT_EQ(decoded.width, 200);
  EXPECT_EQ(decoded.height, 356);
  EXPECT_DOUBLE_EQ(decoded.fps, 30);
  // The script's 12 frames and the one in which it ends, as in any run of it.
  EXPECT_EQ(decoded.pictures.size(), 13u);
}

TEST_F(Render, ARenderThatCannotFinishSaysWhyOnceAndLeavesNoFile) {
  const auto bad = dir.Write("bad.txt", "frames 3\nfly away\n");
  const auto fine = dir.Write("fine.txt", "frames 30\n");
  const std::string header =
      "# recorded on a 200x356 screen at 30 fps: play it with --script FILE --screen 200x356 "
      "--fps 30\n";
  // A recording cut off in the middle of a line, and one whose first line names a screen
  // beyond what a clip may have.
  const auto cut = dir.Write("cut.txt", header + "frames 4\ntouch 12.5 40\nframes 2\nlift 0 12");
  const auto huge = dir.Write(
      "huge.txt", "# recorded on a 16000x16000 screen at 60 fps: play it with --script FILE "
                  "--screen 16000x16000 --fps 60\nframes 2\n");
  const auto video = dir.path() / "out.mp4";
  struct Case {
    const char* what;
    std::string args, environment, said;
  };
  const Case cases[] = {
      {"a script that fails on its way", Args(bad, video), "",
       "riseeye: " + bad.string() + ":2: unknown command"},
      {"no script there", Args(dir.path() / "none.txt", video), "",
       "riseeye: cannot read the script " + (dir.path() / "none.txt").string() + ": no such file"},
      {"a folder in the script's place", Args(dir.path(), video), "",
       "riseeye: cannot read the script " + dir.path().string() + ": not a regular file"},
      {"a recording cut off in a line", Args(cut, video), "",
       "riseeye: " + cut.string() + ":5: "},
      {"a recording of a screen beyond a clip's", Args(huge, video), "",
       "riseeye: cannot render at 16000x16000"},
      {"an output in a folder that is not there", Args(fine, dir.path() / "gone" / "out.mp4"), "",
       "riseeye: cannot write the video to " + (dir.path() / "gone" / "out.mp4").string() +
           ": the folder " + (dir.path() / "gone").string() + " does not exist"},
      {"a disk that runs out of room (no file may pass 512 bytes)", Args(fine, video),
       "trap '' XFSZ; ulimit -f 1;",
       "riseeye: cannot write the video to " + video.string() + ": cannot write the file"},
      {"a screen and rate beyond H.264 level 4.1", Args(fine, video) + " --screen 1080x1920",
       "", "riseeye: cannot render at 1080x1920: 1080x1920 at 60 fps is more than H.264 level 4.1 allows"},
      {"standard output", Args(fine, "-"), "",
       "riseeye: cannot write the video to -: an MP4 needs a file, not standard output\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = RunRender(c.args, c.environment);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out.rfind(c.said, 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "one line: " << r.out;
    EXPECT_FALSE(std::filesystem::exists(video));
    EXPECT_EQ(OtherFiles("x"), 4) << "only the four scripts";
  }
}

// The video never replaces the script it is made from, named as it is or through a link:
// a session recording may be the only copy of a person's play.
TEST_F(Render, TheScriptItselfIsNeverTheVideo) {
  const std::string text = "frames 3\n";
  const auto script = dir.Write("seen.txt", text);
  const auto link = dir.path() / "link.mp4";
  std::filesystem::create_symlink(script, link);
  for (const auto& output : {script, link}) {
    SCOPED_TRACE(output.string());
    const auto r = RunRender(Args(script, output));
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "riseeye: cannot write the video to " + output.string() +
                         ": it is the script being rendered\n");
    std::ifstream in(script);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
  }
}

// SIGINT or SIGTERM in the middle of a long render ends it as it ends any run: what was
// rendered so far is written as a whole video, and nothing is left beside it.
TEST_F(Render, AStopSignalEndsTheRenderWithWhatItRenderedWritten) {
  const auto script = dir.Write("long.txt", "wait 86400\n");
  for (const std::string signal : {"INT", "TERM"}) {
    SCOPED_TRACE(signal);
    const auto video = dir.path() / (signal + ".mp4");
    // Signalled a few seconds after its temporary file appears, in the middle of its wait.
    const auto r = RunRender(Args(script, video) + " --screen 64x96 >/dev/null 2>&1 & pid=$!; " +
                             "n=0; while ! ls '" + dir.path().string() + "' | grep -q '^" +
                             signal + ".mp4.tmp' && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); " +
                             "done; sleep 3; kill -" + signal + " $pid; wait $pid; echo status=$?");
    EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out;
    const eng::test::DecodedVideo decoded = eng::test::DecodeVideo(video.string());
    EXPECT_TRUE(decoded.opened);
    EXPECT_GT(decoded.pictures.size(), 0u) << "what was rendered is kept";
  }
  EXPECT_EQ(OtherFiles("x"), 3) << "the script and the two videos, no temporary file";
}

}  // namespace
