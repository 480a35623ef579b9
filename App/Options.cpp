#include "App/Options.h"

#include <charconv>
#include <filesystem>

#include "Engine/Session/TraceSampler.h"

namespace riseeye {

const char* HelpText() {
  return "usage: riseeye [options]\n"
         "\n"
         "The rise-eye device toy, in a window on the default scene. Headless (or with "
         "no display),\n"
         "with no --script it plays the default scene's demo script and prints a "
         "readable account\n"
         "of what happens.\n"
         "\n"
         "  --help                 show this text\n"
         "  --scene PATH           scene file (default: the default scene)\n"
         "  --resources DIR        generated resource tree (default: the "
         "build's Resources)\n"
         "  --data-dir DIR         persistent data folder (default: the user's "
         "data folder)\n"
         "  --seed N               random seed (default 1)\n"
         "  --fps N                frame rate of headless and scripted runs (default 60)\n"
         "  --prepare-frames N     video preparation time in frames (default 3; 0 in\n"
         "                         a window with no --script or --record)\n"
         "  --headless             run without a window\n"
         "  --script FILE          run a script of timed input (- for standard "
         "input)\n"
         "  --record FILE          write what is done in the window as a script\n"
         "                         (replays with --script at the same --fps)\n"
         "  --trace FILE           write the trace (- for standard output)\n"
         "  --trace-format F       jsonl (one JSON object per line) or text "
         "(for people)\n"
         "  --trace-loads          put every resource load into the trace "
         "(\"load\" events)\n"
         "  --screen WxH           the screen size a headless run lays out for "
         "(default\n"
         "                         1080x1920, a 9:16 portrait phone), and the "
         "window's size\n"
         "                         (default 540x960, smaller on a smaller display)\n"
         "  --frames N             stop after N frames\n"
         "  --screenshot FILE      with --frames: write the last frame as a PNG, "
         "and its draw\n"
         "                         list as JSON beside it\n"
         "  --timeline FILE        draw the run as an SVG timeline when it ends; the\n"
         "                         trace then carries sound lengths, the lens's\n"
         "                         material and the device's form key\n"
         "  --trace-sound-lengths  put each sound's length on its start event\n"
         "  --trace-material PATH  sample the material of the object at PATH when it\n"
         "                         changes (default with --timeline: the lens)\n"
         "  --trace-watch TARGET   sample @Class.field when it changes (default with\n"
         "                         --timeline: @VessaRiseEye.Trans)\n"
         "\n"
         "usage: riseeye timeline TRACE.jsonl FILE.svg\n"
         "\n"
         "Draws a saved JSON-lines trace (- for standard input) as an SVG timeline.\n"
         "\n"
         "usage: riseeye render SCRIPT OUT.mp4 [--screen WxH] [--fps N] [--scene PATH]\n"
         "                      [--resources DIR] [--data-dir DIR] [--seed N]\n"
         "\n"
         "Plays a script (or a --record recording, at the screen and rate it names) with no\n"
         "window and writes what it showed and sounded as H.264 and AAC in an MP4 (default\n"
         "screen 720x1280; the settings it changes are kept in a scratch data folder unless\n"
         "--data-dir names one).\n";
}

namespace {
bool ParseInt(const std::string& s, long long min, long long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size() && out >= min;
}

// "720x1280"
bool ParseScreen(const std::string& s, eng::ScreenInfo& out) {
  const size_t x = s.find('x');
  if (x == std::string::npos) return false;
  long long w = 0, h = 0;
  if (!ParseInt(s.substr(0, x), 1, w) || !ParseInt(s.substr(x + 1), 1, h)) return false;
  if (w > 16384 || h > 16384) return false;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  return true;
}

bool TakenByARender(const std::string& option) {
  for (const char* taken : {"--screen", "--fps", "--scene", "--resources", "--data-dir", "--seed"})
    if (option == taken) return true;
  return false;
}
}  // namespace

// What the timeline draws when no option names it: the lens's two colours and its glow, and
// the device's form key.
constexpr const char* kLensPath = "/World/Device/Img/Lens";
constexpr const char* kFormKey = "@VessaRiseEye.Trans";

ParseResult ParseOptions(int argc, char** argv, Options& o, std::string* error) {
  o.session.scene = RISEEYE_DEFAULT_SCENE;
  o.session.resources = RISEEYE_DEFAULT_RESOURCES;
  if (argc >= 2 && std::string(argv[1]) == "timeline") {
    if (argc == 3 && (std::string(argv[2]) == "--help" || std::string(argv[2]) == "-h"))
      return ParseResult::Help;
    if (argc != 4) {
      *error = "usage: riseeye timeline TRACE.jsonl FILE.svg";
      return ParseResult::Error;
    }
    o.drawTrace = argv[2];
    o.drawSvg = argv[3];
    return ParseResult::Draw;
  }
  int first = 1;
  const bool render = argc >= 2 && std::string(argv[1]) == "render";
  if (render) {
    if (argc == 3 && (std::string(argv[2]) == "--help" || std::string(argv[2]) == "-h"))
      return ParseResult::Help;
    if (argc < 4 || std::string(argv[2]).empty() || std::string(argv[3]).empty()) {
      *error = "usage: riseeye render SCRIPT OUT.mp4 [options]";
      return ParseResult::Error;
    }
    o.renderScript = argv[2];
    o.renderVideo = argv[3];
    first = 4;
  }
  for (int i = first; i < argc; ++i) {
    const std::string arg = argv[i];
    if (render && !TakenByARender(arg)) {
      *error = "render takes --screen, --fps, --scene, --resources, --data-dir and "
               "--seed, not " + arg;
      return ParseResult::Error;
    }
    // No option takes an empty value: an empty file name, folder or number is a mistake, and
    // read as "none" it would quietly do something else than asked.
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      if (out.empty()) *error = arg + " needs a value, not an empty one";
      return !out.empty();
    };
    std::string v;
    long long n = 0;
    if (arg == "--help" || arg == "-h") return ParseResult::Help;
    if (arg == "--headless") {
      o.headless = true;
    } else if (arg == "--trace-loads") {
      o.session.traceLoads = true;
    } else if (arg == "--screen") {
      if (!value(v)) return ParseResult::Error;
      o.screenGiven = true;
      if (!ParseScreen(v, o.screen)) {
        *error = "--screen takes WIDTHxHEIGHT in pixels from 1 to 16384, not " + v;
        return ParseResult::Error;
      }
    } else if (arg == "--scene") {
      if (!value(v)) return ParseResult::Error;
      o.session.scene = v;
    } else if (arg == "--resources") {
      if (!value(v)) return ParseResult::Error;
      o.session.resources = v;
    } else if (arg == "--data-dir") {
      if (!value(v)) return ParseResult::Error;
      o.session.dataDir = v;
    } else if (arg == "--script") {
      if (!value(o.script)) return ParseResult::Error;
    } else if (arg == "--record") {
      if (!value(o.record)) return ParseResult::Error;
    } else if (arg == "--trace") {
      if (!value(o.trace)) return ParseResult::Error;
      o.traceGiven = true;
    } else if (arg == "--timeline") {
      if (!value(o.timeline)) return ParseResult::Error;
    } else if (arg == "--trace-sound-lengths") {
      o.traceOptions.soundLengths = true;
    } else if (arg == "--trace-material") {
      if (!value(v)) return ParseResult::Error;
      o.traceOptions.materials.push_back(v);
    } else if (arg == "--trace-watch") {
      if (!value(v)) return ParseResult::Error;
      o.traceOptions.watches.push_back(v);
    } else if (arg == "--trace-format") {
      if (!value(v)) return ParseResult::Error;
      if (v == "jsonl")
        o.traceFormat = eng::TraceFormat::Jsonl;
      else if (v == "text")
        o.traceFormat = eng::TraceFormat::Text;
      else {
        *error = "--trace-format takes jsonl or text, not " + v;
        return ParseResult::Error;
      }
      o.formatGiven = true;
    } else if (arg == "--screenshot") {
      if (!value(o.screenshot)) return ParseResult::Error;
    } else if (arg == "--frames") {
      if (!value(v)) return ParseResult::Error;
      if (!ParseInt(v, 1, o.frames) || o.frames > 100000000) {
        *error = "--frames takes a whole number from 1, not " + v;
        return ParseResult::Error;
      }
    } else if (arg == "--seed" || arg == "--fps" || arg == "--prepare-frames") {
      if (!value(v)) return ParseResult::Error;
      const long long min = arg == "--seed" ? 0 : (arg == "--fps" ? 1 : 0);
      if (!ParseInt(v, min, n) || (arg != "--seed" && n > 100000)) {
        *error = arg + " takes a whole number" + (min ? " from 1" : "") + ", not " + v;
        return ParseResult::Error;
      }
      if (arg == "--seed")
        o.session.seed = static_cast<uint64_t>(n);
      else if (arg == "--fps") {
        o.session.fps = static_cast<int>(n);
        o.fpsGiven = true;
      }
      else {
        o.session.prepareFrames = static_cast<int>(n);
        o.prepareFramesGiven = true;
      }
    } else {
      *error = "unknown option " + arg;
      return ParseResult::Error;
    }
  }
  if (!o.timeline.empty()) {
    o.traceOptions.soundLengths = true;
    if (o.traceOptions.materials.empty()) o.traceOptions.materials.push_back(kLensPath);
    if (o.traceOptions.watches.empty()) o.traceOptions.watches.push_back(kFormKey);
  }
  // A watch that cannot work stops the run before it starts.
  for (const std::string& target : o.traceOptions.watches) {
    std::string className, field, why;
    if (!eng::ParseWatchTarget(target, className, field, &why)) {
      *error = "--trace-watch: " + why;
      return ParseResult::Error;
    }
  }
  if (!o.record.empty() && !o.script.empty()) {
    *error = "--record writes what a person does; it cannot run with --script";
    return ParseResult::Error;
  }
  if (!o.screenshot.empty() && o.frames == 0) {
    *error = "--screenshot needs --frames N (the frame to take)";
    return ParseResult::Error;
  }
  // A data folder that is a file (or a device) would fail every save of the run; a missing
  // one is made at the first save.
  using Type = std::filesystem::file_type;
  std::error_code ec;
  const Type dataDir = std::filesystem::status(o.session.dataDir, ec).type();
  if (!o.session.dataDir.empty() && dataDir != Type::not_found && dataDir != Type::directory &&
      dataDir != Type::none && dataDir != Type::unknown) {
    *error = "--data-dir " + o.session.dataDir.string() + ": not a folder";
    return ParseResult::Error;
  }
  if (render) {
    if (!o.screenGiven) {
      o.screen.width = 720;
      o.screen.height = 1280;
    }
    return ParseResult::Render;
  }
  if (o.headless) PlayDemoWhenNoScript(o);
  return ParseResult::Run;
}

void UseWindowDefaults(Options& o) {
  if (!o.prepareFramesGiven) o.session.SetPlayedByAPerson(o.script.empty() && o.record.empty());
}

void PlayDemoWhenNoScript(Options& o) {
  if (!o.script.empty() || o.frames > 0 || !o.record.empty()) return;
  o.scratchDataDir = o.session.dataDir.empty();
  o.script = (std::filesystem::path(o.session.scene).parent_path() / "demo.txt").string();
  if (!o.traceGiven) o.trace = "-";
  if (!o.formatGiven) o.traceFormat = eng::TraceFormat::Text;
}

}  // namespace riseeye
