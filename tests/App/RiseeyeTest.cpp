// The app binary end to end: a script against a scene with the trace on standard output,
// and bad input stopping the app with one message and exit status 2.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "tests/App/RunApp.h"
#include "tests/Support/SvgLabels.h"
#include "tests/Support/TempDir.h"
#include "tests/Support/XmlDoc.h"

namespace {

using Result = eng::test::AppResult;
using eng::test::RunApp;

class Riseeye : public ::testing::Test {
 protected:
  std::string Common() const {
    // Headless: a window would open wherever a display is.
    return "--headless --resources " RISEEYE_RESOURCE_DIR " --data-dir '" + dir.path().string() +
           "/data'";
  }
  eng::test::TempDir dir;
};

}  // namespace

TEST_F(Riseeye, RunsAScriptAndWritesOneJsonEventPerLine) {
  const auto script =
      dir.Write("s.txt", "echo start\nwait 0.5\nget /Camera Transform.localPosition\n");
  const Result r = RunApp("--headless --script '" + script.string() + "' --trace - " + Common());
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream lines(r.out);
  std::string line;
  int events = 0, probes = 0;
  while (std::getline(lines, line)) {
    const auto e = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(e.is_discarded()) << line;
    ASSERT_TRUE(e.contains("t") && e.contains("frame") && e.contains("ev")) << line;
    ++events;
    if (e["ev"] == "probe") {
      ++probes;
      EXPECT_EQ(e["frame"], 30);
    }
  }
  EXPECT_EQ(probes, 1);
  EXPECT_GT(events, 2);
}

TEST_F(Riseeye, BadInputStopsWithOneMessageAndStatusTwo) {
  const auto badScene =
      dir.Write("Assets/Scenes/Bad.scene.json",
                R"({"objects": [{"name": "A", "components": [{"type": "Nope"}]}]})");
  const auto goodScript = dir.Write("ok.txt", "frames 1\n");
  const auto badScript = dir.Write("bad.txt", "frames 1\nfly away\n");
  const auto longLine = dir.Write("long.txt", "frames 1\necho " + std::string(70000, 'x') + "\n");
  std::string comments;
  for (int i = 0; i < (4 << 20) / 32 + 1; ++i) comments += "# thirty-two bytes of comment..\n";
  const auto bigScript = dir.Write("big.txt", comments);
  const std::string fifo = (dir.path() / "pipe").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--scene '" + badScene.string() + "' --script '" + goodScript.string() + "'",
       "Bad.scene.json: /A: component Nope: unknown component type"},
      {"--script '" + badScript.string() + "'", "bad.txt:2: unknown command fly"},
      {"--fps 0", "--fps takes a whole number from 1"},
      {"--bogus", "unknown option --bogus"},
      {"--screen 0x1920", "--screen takes WIDTHxHEIGHT"},
      {"--screen 1080", "--screen takes WIDTHxHEIGHT"},
      // Only regular files are scripts: an endless device or a pipe would never end.
      {"--script /dev/zero", "cannot read the script /dev/zero: not a regular file"},
      {"--script '" + fifo + "'", "not a regular file"},
      {"--script '" + longLine.string() + "'", "long.txt:2: the line is longer than 65536 bytes"},
      {"--script '" + bigScript.string() + "'", "the script is longer than 4194304 bytes"},
      {"--script '" + (dir.path() / "none.txt").string() + "'", "none.txt: no such file"},
      {"--script '" + goodScript.string() + "' --trace-watch @Nope.x",
       "--trace-watch: watch @Nope.x: unknown class Nope"},
      {"--script '" + goodScript.string() + "' --timeline '" +
           (dir.path() / "no/dir.svg").string() + "'",
       "cannot write the timeline to"},
      {"--script '" + goodScript.string() + "' --record '" + (dir.path() / "r.txt").string() + "'",
       "--record writes what a person does; it cannot run with --script"},
      {"--headless --frames 2 --record '" + (dir.path() / "no/r.txt").string() + "'",
       "--record needs a window, and this run has none"},
  };
  for (const Case& c : cases) {
    const Result r = RunApp(c.args + " " + Common());
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
  }
}

TEST_F(Riseeye, EveryOptionsBadValueGetsOneMessageAndStatusTwo) {
  // An empty value is never read as "none": `--scene ""` once aborted the app.
  for (const char* option :
       {"--scene", "--resources", "--data-dir", "--seed", "--fps", "--prepare-frames", "--script",
        "--record", "--trace", "--trace-format", "--screen", "--frames", "--screenshot",
        "--timeline", "--trace-material", "--trace-watch"}) {
    const Result r = RunApp("--headless " + std::string(option) + " ''");
    EXPECT_EQ(r.status, 2) << option << "\n" << r.out;
    EXPECT_EQ(r.out, "riseeye: " + std::string(option) +
                         " needs a value, not an empty one\n(see riseeye --help)\n");
  }
  const auto file = dir.Write("a-file", "");
  for (const std::string& folder : {file.string(), std::string("/dev/null")}) {
    const Result r = RunApp("--headless --frames 1 --data-dir '" + folder + "'");
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_EQ(r.out, "riseeye: --data-dir " + folder + ": not a folder\n(see riseeye --help)\n");
  }
}

// With no window nothing would ever be recorded, and the run would never end.
TEST_F(Riseeye, ARecordingWithoutAWindowIsRefused) {
  const auto record = dir.path() / "seen.txt";
  for (const std::string& how : {std::string("--headless"), std::string("")}) {
    const Result r = RunApp(how + " --record '" + record.string() + "'",
                            how.empty() ? "SDL_VIDEODRIVER=none-here" : "");
    EXPECT_EQ(r.status, 2) << how << "\n" << r.out;
    EXPECT_NE(r.out.find("riseeye: --record needs a window, and this run has none\n"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(std::filesystem::exists(record));
  }
}

TEST_F(Riseeye, TheDemoNeverChangesAPersonsSavedSettings) {
  const std::string settings =
      R"({"values": {"GameVolume": {"float": 0.25}, "ScaleSliderA": {"float": 0.9}, )"
      R"("LoopToggleState": {"int": 1}}, "version": 1})";
  const auto prefs = dir.Write("home/.local/share/riseeye/prefs.json", settings);
  const std::string person = "HOME='" + (dir.path() / "home").string() + "' XDG_DATA_HOME=";
  const std::string resources = "--resources " RISEEYE_RESOURCE_DIR;
  // With no display or --headless, and no script: the demo, which saves settings as it plays.
  for (const std::string& args : {"--headless " + resources, resources}) {
    const Result demo =
        RunApp(args, "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER " + person);
    ASSERT_EQ(demo.status, 0) << demo.out.substr(0, 2000);
    EXPECT_NE(demo.out.find("write prefs.json"), std::string::npos);
    std::ifstream in(prefs);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, settings) << args;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(prefs.parent_path()),
                            std::filesystem::directory_iterator()),
              1);
  }
  // A data folder asked for is the one it plays against.
  const auto given = dir.path() / "given";
  ASSERT_EQ(RunApp("--headless " + resources + " --data-dir '" + given.string() + "'").status, 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(given / "prefs.json"));
}

// Every output is written by one rule: a regular file or a new name replaced whole, a link
// followed, anything else refused with one message and status 2; a write that fails too.
TEST_F(Riseeye, EveryOutputIsWrittenWholeOrRefusedWithStatusTwo) {
  const auto script = dir.Write("s.txt", "frames 2\n");
  const auto trace = dir.Write("t.jsonl", "{\"ev\":\"mark\",\"t\":0,\"frame\":0,\"text\":\"a\"}\n");
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directories(dir.path() / "folder");
  // A null device of the test's own (where the test may make one): a fault here replaces
  // that node, never the system's.
  const std::string device = (dir.path() / "device").string();
  const bool haveDevice = mknod(device.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
  struct Output {
    std::string what;
    std::function<std::string(const std::string&)> args;
    std::string environment = "";
  };
  const std::string play = "--script '" + script.string() + "' " + Common();
  const Output outputs[] = {
      {"the trace to", [&](const std::string& f) { return play + " --trace '" + f + "'"; }},
      {"the timeline to", [&](const std::string& f) { return play + " --timeline '" + f + "'"; }},
      {"the snapshot", [&](const std::string& f) { return "--frames 1 " + Common() + " --screenshot '" + f + "'"; }},
      {"the snapshot", [&](const std::string& f) {
         return "--script '" + dir.Write("snap.txt", "snapshot \"" + f + "\"\n").string() + "' " + Common();
       }},
      {"the timeline to",
       [&](const std::string& f) { return "timeline '" + trace.string() + "' '" + f + "'"; }},
      // Mesa's drivers keep allocations to the end of the process (see tests/CMakeLists.txt).
      {"the video to",
       [&](const std::string& f) {
         return "render '" + script.string() + "' '" + f + "' --screen 64x96 --resources " +
                RISEEYE_RESOURCE_DIR + " --data-dir '" + dir.path().string() + "/data'";
       },
       "ASAN_OPTIONS=detect_leaks=0"},
  };
  for (const Output& o : outputs) {
    for (const auto& [name, kind] :
         {std::pair<std::string, std::string>{device, "a character device"},
          {fifo, "a FIFO"},
          {(dir.path() / "folder").string(), "a folder"}}) {
      if (name == device && !haveDevice) continue;
      const Result r = RunApp(o.args(name), o.environment);
      EXPECT_EQ(r.status, 2) << o.args(name) << "\n" << r.out;
      EXPECT_NE(r.out.find(o.what + " " + name + ": not a regular file (" + kind + ")"),
                std::string::npos)
          << r.out;
    }
    // A link is followed; its target gets the output.
    const auto target = dir.path() / "target", link = dir.path() / "link";
    std::filesystem::remove(target);
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
    const Result linked = RunApp(o.args(link.string()), o.environment);
    EXPECT_EQ(linked.status, 0) << o.args(link.string()) << "\n" << linked.out;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_GT(std::filesystem::file_size(target), 10u) << o.args(link.string());
  }
  EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
  if (haveDevice) {
    EXPECT_EQ(std::filesystem::status(device).type(), std::filesystem::file_type::character);
  }
  // A disk that runs out of room (here: no file may grow past 512 bytes): reported, status 2,
  // and nothing left where the output would have gone.
  const auto big = dir.path() / "big.jsonl";
  const Result full = RunApp(play + " --trace '" + big.string() + "'", "trap '' XFSZ; ulimit -f 1;");
  EXPECT_EQ(full.status, 2) << full.out;
  EXPECT_NE(full.out.find("cannot write the trace to " + big.string() +
                          ": cannot write the temporary file (File too large)"),
            std::string::npos)
      << full.out;
  EXPECT_FALSE(std::filesystem::exists(big));
}

TEST_F(Riseeye, AHeadlessScreenshotSaysWhyItHasNoPicture) {
  const auto png = dir.path() / "shot.png";
  const Result r = RunApp("--frames 2 --screenshot '" + png.string() + "' " + Common());
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "riseeye: no picture written to " + png.string() +
                       ": a headless run draws nothing; its draw list is in " +
                       (dir.path() / "shot.json").string() + "\n");
  EXPECT_FALSE(std::filesystem::exists(png));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "shot.json"));
}

TEST_F(Riseeye, HelpNamesEveryOption) {
  const Result r = RunApp("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* option :
       {"--scene", "--resources", "--data-dir", "--seed", "--fps", "--prepare-frames", "--headless",
        "--script", "--trace", "--trace-format", "--trace-loads", "--screen", "--timeline",
        "--trace-sound-lengths", "--trace-material", "--trace-watch",
        "riseeye timeline TRACE.jsonl FILE.svg"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

// The options are checked before the session starts, engine classes as well as behaviours.
TEST_F(Riseeye, AWatchOnAnEngineClassIsTraced) {
  const auto script = dir.Write("s.txt", "frames 2\n");
  const Result r = RunApp("--headless --script '" + script.string() +
                          "' --trace - --trace-watch @AudioSource.volume " + Common());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(R"("target":"@AudioSource.volume")"), std::string::npos) << r.out;
}

TEST_F(Riseeye, ResourceLoadsAreTracedOnlyWhenAsked) {
  const auto script = dir.Write("s.txt", "frames 2\n");
  const std::string args = "--headless --script '" + script.string() + "' --trace - " + Common();
  const Result plain = RunApp(args);
  const Result loads = RunApp(args + " --trace-loads");
  ASSERT_EQ(plain.status, 0) << plain.out;
  ASSERT_EQ(loads.status, 0) << loads.out;
  EXPECT_EQ(plain.out.find("\"ev\":\"load\""), std::string::npos);
  // The scene's background picture is loaded by path while the scene loads.
  bool background = false;
  std::istringstream lines(loads.out);
  std::string line;
  while (std::getline(lines, line)) {
    const auto e = nlohmann::json::parse(line, nullptr, false);
    if (e.is_discarded() || e["ev"] != "load") continue;
    ASSERT_TRUE(e.contains("path") && e.contains("kind") && e.contains("found")) << line;
    if (e["path"] == "Image/background/bg1")
      background = e["kind"] == "sprite" && e["found"] == true;
  }
  EXPECT_TRUE(background) << loads.out.substr(0, 2000);
}

// A script's words reach the screen as they are, bytes that are not UTF-8 included; the
// trace and the snapshot stay JSON, with U+FFFD for each such byte.
TEST_F(Riseeye, WordsThatAreNotUtf8AreWrittenAsJsonWithReplacements) {
  const std::string shot = (dir.path() / "words.json").string();
  const auto script = dir.Write("words.txt",
                                "frames 1\ncall @Tip Tip.ShowTip \"bad\x80\xED\xA0\x80words\" 5\n"
                                "frames 2\nsnapshot \"" + shot + "\"\n");
  const Result r = RunApp("--script '" + script.string() + "' --trace - " + Common());
  ASSERT_EQ(r.status, 0) << r.out;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line))
    EXPECT_FALSE(nlohmann::json::parse(line, nullptr, false).is_discarded()) << line;
  std::ifstream in(shot);
  const auto snapshot = nlohmann::json::parse(in, nullptr, false);
  ASSERT_TRUE(snapshot.is_object()) << "no snapshot at " << shot;
  bool shown = false;
  for (const auto& item : snapshot["items"])
    shown = shown || item.value("text", "").find("bad\xEF\xBF\xBD") != std::string::npos;
  EXPECT_TRUE(shown) << "the subtitle is drawn with its bad bytes replaced";
}

TEST_F(Riseeye, AFingerWhereTheSnapshotShowsTheOpenerOpensTheDevice) {
  const std::string shot = (dir.path() / "start.json").string();
  const auto look = dir.Write("look.txt", "frames 1\nsnapshot \"" + shot + "\"\n");
  const std::string common = "--headless --screen 720x1280 --trace - " + Common();
  Result r = RunApp(common + " --script '" + look.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(shot);
  const auto snapshot = nlohmann::json::parse(in, nullptr, false);
  ASSERT_FALSE(snapshot.is_discarded()) << "no snapshot at " << shot;
  EXPECT_EQ(snapshot["screen"]["width"], 720);
  EXPECT_EQ(snapshot["screen"]["height"], 1280);
  const nlohmann::json* opener = nullptr;
  for (const auto& item : snapshot["items"])
    if (item["object"] == "/Canvas/OpenDevice" && item["kind"] == "image") opener = &item;
  ASSERT_NE(opener, nullptr) << "the open control is drawn";
  const auto& rect = (*opener)["rect"];
  const double x = rect["x"].get<double>() + rect["width"].get<double>() / 2;
  const double y = rect["y"].get<double>() + rect["height"].get<double>() / 2;

  // The same start again, touched where the picture shows the control.
  const auto touch = dir.Write("touch.txt", "frames 1\ntouch " + std::to_string(x) + " " +
                                                std::to_string(y) +
                                                "\nlift\nget /Canvas/OpenDevice/Hint "
                                                "GameObject.activeSelf\n");
  r = RunApp(common + " --script '" + touch.string() + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const auto probe = r.out.rfind("\"ev\":\"probe\"");
  ASSERT_NE(probe, std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"value\":false", probe), std::string::npos)
      << "opening the device hides the opener's glow: " << r.out.substr(probe);
  EXPECT_NE(r.out.find("\"clip\":\"Audio/start\""), std::string::npos) << "and sounds";
}

namespace {

std::vector<nlohmann::json> ReadJsonLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<nlohmann::json> events;
  std::string line;
  while (std::getline(in, line)) events.push_back(nlohmann::json::parse(line, nullptr, false));
  return events;
}

std::unique_ptr<eng::test::XmlElement> ReadSvg(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  auto root = eng::test::ParseXml(text.str(), &error);
  EXPECT_TRUE(root) << error;
  return root;
}

// x of time `t` in the first strip, from its labelled second ticks.
struct Axis {
  double origin = 0, scale = 0;
  explicit Axis(const eng::test::XmlElement& svg) {
    std::vector<const eng::test::XmlElement*> lines, majors;
    svg.Collect("line", lines);
    for (const auto* l : lines)
      if (l->Attr("class") == "sec major") majors.push_back(l);
    if (majors.size() < 2) return;
    const double t0 = majors[0]->Number("data-t"), t1 = majors[1]->Number("data-t");
    scale = (majors[1]->Number("x1") - majors[0]->Number("x1")) / (t1 - t0);
    origin = majors[0]->Number("x1") - t0 * scale;
  }
  double X(double t) const { return origin + t * scale; }
};

}  // namespace

// A real process sent SIGTERM or SIGINT in the middle of a long script: it ends as closing
// the window does, with the teardown's save in the store and the trace written whole.
TEST_F(Riseeye, AStopSignalEndsTheRunWithItsSaveAndItsTraceWritten) {
  const auto script = dir.Write("long.txt", "wait 86400\n");
  for (const std::string signal : {"TERM", "INT"}) {
    SCOPED_TRACE(signal);
    const std::string trace = (dir.path() / (signal + ".jsonl")).string();
    // Started in the background, signalled once it writes its trace (into a temporary file
    // beside it until it ends), and a moment after.
    const Result r = RunApp("--script '" + script.string() + "' --trace '" + trace + "' " +
                            Common() + " >/dev/null 2>&1 & pid=$!; n=0; " +
                            "while ! ls '" + dir.path().string() + "' | grep -q '^" + signal +
                            ".jsonl.tmp' && [ $n -lt 600 ]; do sleep 0.1; n=$((n+1)); done; " +
                            "sleep 0.5; kill -" + signal + " $pid; wait $pid; echo status=$?");
    EXPECT_NE(r.out.find("status=0"), std::string::npos) << r.out;
    const std::vector<nlohmann::json> events = ReadJsonLines(trace);
    ASSERT_GE(events.size(), 2u) << "the trace is written";
    for (const auto& e : events) ASSERT_FALSE(e.is_discarded()) << "every line whole";
    const nlohmann::json& last = events.back();
    EXPECT_EQ(last.value("ev", ""), "prefs");
    EXPECT_EQ(last.value("op", ""), "save") << "the teardown saved the store: " << last;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "data/prefs.json"));
  }
}

TEST_F(Riseeye, TheTimelineShowsTheLensColourAndTheSoundsTheTraceReports) {
  // The default form's sequence starts cyan at once and turns to the rainbow after 0.5 s;
  // opening the device a second later plays its start sound.
  const auto script = dir.Write("s.txt",
                                "call @LightEyeAnimator LightEyeAnimator.StartKaeloNormal\n"
                                "wait 1\nclick /Canvas/OpenDevice\nwait 2\n");
  const auto trace = dir.path() / "t.jsonl", svg = dir.path() / "t.svg";
  const Result r = RunApp("--headless --script '" + script.string() + "' --trace '" +
                          trace.string() + "' --timeline '" + svg.string() + "' " + Common());
  ASSERT_EQ(r.status, 0) << r.out;
  const auto events = ReadJsonLines(trace);
  const auto root = ReadSvg(svg);
  ASSERT_TRUE(root);
  const Axis axis(*root);
  ASSERT_GT(axis.scale, 0);

  // The lens's colour A at 0.25 s (frame 15) as the trace reports it...
  nlohmann::json colorA;
  for (const auto& e : events)
    if (e["ev"] == "material" && e["frame"] <= 15 && e["values"].contains("_GradientColorA"))
      colorA = e["values"]["_GradientColorA"];
  ASSERT_EQ(colorA.size(), 4u);
  const double cyan[] = {0.1, 1.8, 1.9, 1};  // the scene's "qing"
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(colorA[i].get<double>(), cyan[i], 1e-6);
  // ...painted at its hue: (0.1, 1.8, 1.9) / 1.9 = (0.053, 0.947, 1) = #0df2ff.
  std::vector<const eng::test::XmlElement*> groups;
  root->Collect("g", groups);
  std::string fill;
  for (const auto* g : groups)
    if (g->Attr("class") == "band" && g->Attr("data-property") == "_GradientColorA")
      for (const auto& rect : g->children)
        if (rect->name == "rect" && rect->Number("x") <= axis.X(0.25) &&
            axis.X(0.25) < rect->Number("x") + rect->Number("width"))
          fill = rect->Attr("fill");
  EXPECT_EQ(fill, "#0df2ff");

  // Each sound's bar runs from its start to its length, or to a stop of its channel.
  int sounds = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    if (e["ev"] != "sound") continue;
    ++sounds;
    ASSERT_TRUE(e.contains("length")) << e;
    const double start = e["t"];
    double end = start + e["length"].get<double>();
    for (size_t j = i + 1; j < events.size(); ++j)
      if (events[j]["ev"] == "audio" && events[j]["op"] == "stop" &&
          events[j]["source"] == e["source"] && events[j]["t"] < end)
        end = std::min(end, events[j]["t"].get<double>());
    end = std::min(end, events.back()["t"].get<double>());  // the scene ends there
    const auto* bar = [&]() -> const eng::test::XmlElement* {
      std::vector<const eng::test::XmlElement*> rects;
      root->Collect("rect", rects);
      for (const auto* rect : rects)
        if (rect->Attr("class").rfind("sound", 0) == 0 &&
            rect->Title().rfind(e["clip"].get<std::string>() + " ", 0) == 0)
          return rect;
      return nullptr;
    }();
    ASSERT_TRUE(bar) << e;
    EXPECT_NEAR(bar->Number("x"), axis.X(start), 0.01) << e;
    EXPECT_NEAR(bar->Number("x") + bar->Number("width"), axis.X(end), 0.01) << e;
  }
  EXPECT_GE(sounds, 1);
}

TEST_F(Riseeye, TheTimelineAddsEventsAndKeysButChangesNoLineOfTheTrace) {
  const auto script = dir.Write("s.txt", "click /Canvas/OpenDevice\nwait 1\nrestart\nwait 0.5\n");
  const auto plainTrace = dir.path() / "plain.jsonl", fullTrace = dir.path() / "full.jsonl";
  const std::string args = "--headless --script '" + script.string() + "' ";
  ASSERT_EQ(RunApp(args + "--trace '" + plainTrace.string() + "' " + Common() + "1").status, 0);
  ASSERT_EQ(RunApp(args + "--trace '" + fullTrace.string() + "' --timeline '" +
                   (dir.path() / "t.svg").string() + "' " + Common() + "2")
                .status,
            0);
  // Without the samples and the sound keys, the trace is the same line for line.
  std::vector<nlohmann::json> reduced;
  int samples = 0;
  for (auto e : ReadJsonLines(fullTrace)) {
    if (e["ev"] == "material" || e["ev"] == "watch") {
      ++samples;
      continue;
    }
    if (e["ev"] == "sound") {
      EXPECT_TRUE(e.contains("length")) << e;
      e.erase("length");
      e.erase("loop");
    }
    reduced.push_back(e);
  }
  EXPECT_EQ(reduced, ReadJsonLines(plainTrace));
  EXPECT_GE(samples, 4);  // the lens and the form key, once at each scene's start
}

TEST_F(Riseeye, ASavedTraceIsDrawnAgainOrRefusedAtItsBadLine) {
  const auto good = dir.Write("good.jsonl",
                              "{\"ev\":\"mark\",\"t\":0.0,\"frame\":0,\"text\":\"start\"}\n"
                              "{\"ev\":\"mark\",\"t\":1.5,\"frame\":90,\"text\":\"end\"}\n");
  const auto bad = dir.Write("bad.jsonl",
                             "{\"ev\":\"mark\",\"t\":0.0,\"frame\":0,\"text\":\"start\"}\n"
                             "{\"ev\":\"mark\",\"t\":1.5,\n");
  const auto svg = dir.path() / "out.svg";
  const Result drawn = RunApp("timeline '" + good.string() + "' '" + svg.string() + "'");
  ASSERT_EQ(drawn.status, 0) << drawn.out;
  const auto root = ReadSvg(svg);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->name, "svg");

  const auto refused = dir.path() / "refused.svg";
  const Result r = RunApp("timeline '" + bad.string() + "' '" + refused.string() + "'");
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "riseeye: " + bad.string() + ":2: not JSON\n");
  EXPECT_FALSE(std::filesystem::exists(refused));
  for (const char* args : {"timeline", "timeline one.jsonl", "timeline a b c"}) {
    const Result usage = RunApp(args);
    EXPECT_EQ(usage.status, 2) << args;
    EXPECT_NE(usage.out.find("usage: riseeye timeline TRACE.jsonl FILE.svg"), std::string::npos)
        << usage.out;
  }
}

TEST(DemoTimeline, TheBuildsPictureOfTheDemoIsXmlWithNoLabelOverTheOther) {
  // Drawn by the build (target demo_timeline) from the demo script's run.
  const auto root = ReadSvg(RISEEYE_BINARY_DIR "/demo-timeline.svg");
  ASSERT_TRUE(root);
  const auto overlaps = eng::test::OverlappingLabels(*root);
  EXPECT_TRUE(overlaps.empty()) << overlaps.size() << " overlaps, the first " << overlaps.front();
  // Every run of the demo is there: the device, the lights, the wall, the media, the
  // settings and the start after the settings' restart.
  std::vector<const eng::test::XmlElement*> texts;
  root->Collect("text", texts);
  int runs = 0;
  for (const auto* t : texts)
    runs += t->Attr("class") == "caption" && t->text.rfind("run ", 0) == 0;
  EXPECT_EQ(runs, 6);
}
