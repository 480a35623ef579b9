#include "App/Options.h"

#include <charconv>
#include <filesystem>

namespace riseeye {

const char* HelpText() {
  return "usage: riseeye [options]\n"
         "\n"
         "The rise-eye device toy. With no --script it plays the default "
         "scene's demo script\n"
         "headless and prints a readable account of what happens.\n"
         "\n"
         "  --help                 show this text\n"
         "  --scene PATH           scene file (default: the default scene)\n"
         "  --resources DIR        generated resource tree (default: the "
         "build's Resources)\n"
         "  --data-dir DIR         persistent data folder (default: the user's "
         "data folder)\n"
         "  --seed N               random seed (default 1)\n"
         "  --fps N                headless frame rate (default 60)\n"
         "  --prepare-frames N     headless video preparation time in frames "
         "(default 3)\n"
         "  --headless             run without a window (the only back end for "
         "now)\n"
         "  --script FILE          run a script of timed input (- for standard "
         "input)\n"
         "  --trace FILE           write the trace (- for standard output)\n"
         "  --trace-format F       jsonl (one JSON object per line) or text "
         "(for people)\n"
         "  --trace-loads          put every resource load into the trace "
         "(\"load\" events)\n"
         "  --screen WxH           the screen size a headless run lays out for "
         "(default\n"
         "                         1080x1920, a 9:16 portrait phone)\n";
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
}  // namespace

ParseResult ParseOptions(int argc, char** argv, Options& o, std::string* error) {
  o.session.scene = RISEEYE_DEFAULT_SCENE;
  o.session.resources = RISEEYE_DEFAULT_RESOURCES;
  bool scriptGiven = false, traceGiven = false, formatGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) {
        *error = arg + " needs a value";
        return false;
      }
      out = argv[++i];
      return true;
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
      scriptGiven = true;
    } else if (arg == "--trace") {
      if (!value(o.trace)) return ParseResult::Error;
      traceGiven = true;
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
      formatGiven = true;
    } else if (arg == "--seed" || arg == "--fps" || arg == "--prepare-frames") {
      if (!value(v)) return ParseResult::Error;
      const long long min = arg == "--seed" ? 0 : (arg == "--fps" ? 1 : 0);
      if (!ParseInt(v, min, n) || (arg != "--seed" && n > 100000)) {
        *error = arg + " takes a whole number" + (min ? " from 1" : "") + ", not " + v;
        return ParseResult::Error;
      }
      if (arg == "--seed")
        o.session.seed = static_cast<uint64_t>(n);
      else if (arg == "--fps")
        o.session.fps = static_cast<int>(n);
      else
        o.session.prepareFrames = static_cast<int>(n);
    } else {
      *error = "unknown option " + arg;
      return ParseResult::Error;
    }
  }
  if (!scriptGiven) {
    o.script = (std::filesystem::path(o.session.scene).parent_path() / "demo.txt").string();
    if (!traceGiven) o.trace = "-";
    if (!formatGiven) o.traceFormat = eng::TraceFormat::Text;
  }
  return ParseResult::Run;
}

}  // namespace riseeye
