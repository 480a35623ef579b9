// riseeye: the rise-eye device toy. Parses the command line, picks the
// platform, starts the app session and runs its frame loop; a script plays
// through the session and what happens is written as a trace.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "App/Options.h"
#include "App/RenderCommand.h"
#include "App/StopSignals.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Core/Log.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/EngineTypes.h"
#include "Engine/Session/InputRecorder.h"
#include "Engine/Session/SessionRun.h"
#include "Engine/Session/TraceWriter.h"
#include "Engine/Storage/OutputFile.h"
#include "Engine/Storage/ScratchFolder.h"
#include "Timeline/TimelineBuilder.h"
#include "Timeline/TimelineSvg.h"

namespace {

// Log lines on standard error, unless the trace already carries them to
// standard output.
class ConsoleLog : public eng::LogSink {
 public:
  ConsoleLog() { eng::Log::AddSink(this); }
  ~ConsoleLog() override { eng::Log::RemoveSink(this); }
  void OnLog(eng::LogLevel level, std::string_view message, const eng::GameObject*) override {
    std::cerr << "[" << eng::LogLevelName(level) << "] " << message << '\n';
  }
};

// A script or a saved trace is read from a regular file (or standard input, "-"): a device
// or a pipe named as one could block or never end. `what` names it in the message.
bool OpenInput(const char* what, const std::string& name, std::ifstream& file,
               std::istream*& input) {
  if (name == "-") {
    input = &std::cin;
    return true;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) {
    std::cerr << "riseeye: cannot read the " << what << " " << name
              << (std::filesystem::exists(name, ec) ? ": not a regular file" : ": no such file")
              << '\n';
    return false;
  }
  file.open(name, std::ios::binary);
  if (!file) {
    std::cerr << "riseeye: cannot read the " << what << " " << name << '\n';
    return false;
  }
  input = &file;
  return true;
}

// Every output follows the rule of eng::OutputFile; `what` names it in the messages.
bool OpenOutput(const char* what, const std::string& name, eng::OutputFile& file) {
  std::string why;
  if (file.Open(name, &why)) return true;
  std::cerr << "riseeye: cannot write the " << what << " to " << name << ": " << why << '\n';
  return false;
}

bool CommitOutput(const char* what, const std::string& name, eng::OutputFile& file) {
  std::string why;
  if (file.Commit(&why)) return true;
  std::cerr << "riseeye: cannot write the " << what << " to " << name << ": " << why << '\n';
  return false;
}

bool WritePicture(const timeline::Timeline& t, const std::string& title, const std::string& name,
                  eng::OutputFile& file) {
  timeline::SvgOptions options;
  options.title = title;
  timeline::WriteSvg(t, options, file.stream());
  return CommitOutput("timeline", name, file);
}

// riseeye timeline TRACE SVG
int DrawSavedTrace(const riseeye::Options& options) {
  std::ifstream traceFile;
  std::istream* trace = nullptr;
  if (!OpenInput("trace", options.drawTrace, traceFile, trace)) return 2;
  const std::string name = options.drawTrace == "-" ? "<stdin>" : options.drawTrace;
  timeline::Timeline t;
  std::string error;
  if (!timeline::ReadTrace(*trace, name, t, &error)) {
    std::cerr << "riseeye: " << error << '\n';
    return 2;
  }
  eng::OutputFile svg;
  if (!OpenOutput("timeline", options.drawSvg, svg)) return 2;
  return WritePicture(t, "riseeye timeline of " + name, options.drawSvg, svg) ? 0 : 2;
}

// The window, unless the run is headless or no window can be opened; then the run goes on
// headless (the demo, with no script), after one line that says why.
std::unique_ptr<eng::SdlPlatform> OpenWindow(riseeye::Options& options) {
  if (options.headless) return nullptr;
  auto window = std::make_unique<eng::SdlPlatform>();
  eng::SdlWindowOptions size;
  if (options.screenGiven) {
    size.width = options.screen.width;
    size.height = options.screen.height;
    size.fitToDisplay = false;
  }
  std::string error;
  if (window->Open(size, &error)) {
    riseeye::UseWindowDefaults(options);
    // A clip's video is made by this same program's `render`, in a process of its own.
    std::error_code noProgram;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", noProgram);
    if (!noProgram) window->clips().SetRenderProgram(self);
    return window;
  }
  std::cerr << "riseeye: " << error << "; running headless instead\n";
  options.headless = true;
  riseeye::PlayDemoWhenNoScript(options);
  return nullptr;
}

// A headless run draws nothing, so a screenshot there is its draw list alone.
void SayWhyNoPicture(const std::string& screenshot) {
  std::filesystem::path json = screenshot;
  if (json.extension() != ".png") return;
  json.replace_extension(".json");
  std::cerr << "riseeye: no picture written to " << screenshot
            << ": a headless run draws nothing; its draw list is in " << json.string() << '\n';
}

int Run(riseeye::Options& options) {
  std::unique_ptr<eng::SdlPlatform> window;
  {
    // What the window says as it opens (no sound device) is about this machine, not the
    // run: printed, and kept out of the trace, which is the same on every platform.
    ConsoleLog opening;
    window = OpenWindow(options);
  }
  // A recording is of what a person does in a window: without one it would wait for ever.
  if (!window && !options.record.empty()) {
    std::cerr << "riseeye: --record needs a window, and this run has none\n";
    return 2;
  }
  std::optional<eng::ScratchFolder> scratch;
  if (options.scratchDataDir) {
    scratch.emplace("riseeye-demo");
    if (scratch->path().empty()) {
      std::cerr << "riseeye: " << scratch->error() << '\n';
      return 2;
    }
    options.session.dataDir = scratch->path();
  }

  eng::OutputFile traceFile;
  std::ostream* traceOut = nullptr;
  if (!options.trace.empty()) {
    if (!OpenOutput("trace", options.trace, traceFile)) return 2;
    traceOut = &traceFile.stream();
  }
  eng::Trace::SetOptions(options.traceOptions);
  // The timeline is drawn from the trace's events as they are written; with no --trace they
  // are written nowhere.
  eng::OutputFile timelineFile;
  std::ostream nowhere(nullptr);
  if (!options.timeline.empty()) {
    if (!OpenOutput("timeline", options.timeline, timelineFile)) return 2;
    if (!traceOut) traceOut = &nowhere;
  }
  std::unique_ptr<eng::TraceWriter> writer;
  if (traceOut) writer = std::make_unique<eng::TraceWriter>(*traceOut, options.traceFormat);
  timeline::TimelineBuilder timelineRows;
  int traceLine = 0;
  std::string timelineRefused;  // the first event the timeline's bounds left out
  if (!options.timeline.empty())
    writer->SetTap([&](const nlohmann::json& event) {
      std::string why;
      if (!timelineRows.Add(event, ++traceLine, &why) && timelineRefused.empty())
        timelineRefused = "trace line " + std::to_string(traceLine) + ": " + why;
    });
  std::unique_ptr<ConsoleLog> console;
  if (options.trace != "-") console = std::make_unique<ConsoleLog>();

  std::ifstream scriptFile;
  std::istream* script = nullptr;
  if (!options.script.empty() && !OpenInput("script", options.script, scriptFile, script)) return 2;

  eng::OutputFile recordFile;
  std::unique_ptr<eng::InputRecorder> recorder;
  if (!options.record.empty()) {
    if (!OpenOutput("recording", options.record, recordFile)) return 2;
    const eng::ScreenInfo screen = window ? window->screen() : options.screen;
    recorder = std::make_unique<eng::InputRecorder>(recordFile.stream(), screen.width, screen.height,
                                                    options.session.fps);
  }

  eng::HeadlessPlatform headless(options.screen, options.session.fps);
  eng::Platform& platform = window ? static_cast<eng::Platform&>(*window) : headless;
  eng::AppSession session;
  std::string error;
  if (!session.Start(options.session, platform, &error)) {
    std::cerr << "riseeye: " << error << '\n';
    // What the trace holds says how far the start got.
    if (!options.trace.empty()) CommitOutput("trace", options.trace, traceFile);
    return 2;
  }
  eng::SessionRun run(session);
  run.Record(recorder.get());
  if (script) run.Play(*script, options.script == "-" ? "<stdin>" : options.script);
  run.SetFrameLimit(options.frames);
  run.StopWhen(riseeye::StopSignalled);
  if (window)
    window->PaceFrames(eng::PacedPeriod(script || recorder, 1.0 / options.session.fps,
                                        window->window().vsync(), window->DisplayRate()));
  while (run.Frame()) {
  }
  run.End();
  // Each output is finished (or reported) whatever happened to the others.
  bool written = true;
  // A failed write of the recording is the stream's, which the commit reports.
  if (recorder && !(recorder->Finish(), CommitOutput("recording", options.record, recordFile)))
    written = false;
  if (!options.screenshot.empty() && !session.Snapshot(options.screenshot, &error)) {
    std::cerr << "riseeye: " << error << '\n';
    written = false;
  } else if (!options.screenshot.empty() && !window) {
    SayWhyNoPicture(options.screenshot);
  }
  session.Shutdown();
  writer.reset();
  if (!options.trace.empty() && !CommitOutput("trace", options.trace, traceFile))
    written = false;
  if (!timelineRefused.empty()) {
    std::cerr << "riseeye: cannot draw the timeline: " << timelineRefused << '\n';
    written = false;
  }
  // Drawn even when the script failed: the picture shows how far it got.
  if (!options.timeline.empty() && timelineRefused.empty() &&
      !WritePicture(timelineRows.Finish(),
                    "riseeye timeline of " + (script ? options.script : std::string("the run")),
                    options.timeline, timelineFile))
    written = false;
  if (!run.failure().empty()) {
    std::cerr << "riseeye: " << run.failure() << '\n';
    return 2;
  }
  return written ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  // First, so that a signal while the run starts is seen too, and so that SDL, which takes
  // them only where nothing else has, leaves them to the run.
  riseeye::CatchStopSignals();
  // The options name classes (--trace-watch) before any session starts.
  eng::RegisterEngineTypes();
  riseeye::Options options;
  std::string error;
  const riseeye::ParseResult parsed = riseeye::ParseOptions(argc, argv, options, &error);
  if (parsed == riseeye::ParseResult::Help) {
    std::cout << riseeye::HelpText();
    return 0;
  }
  if (parsed == riseeye::ParseResult::Error) {
    std::cerr << "riseeye: " << error << "\n(see riseeye --help)\n";
    return 2;
  }
  if (parsed == riseeye::ParseResult::Draw) return DrawSavedTrace(options);
  if (parsed == riseeye::ParseResult::Render) {
    ConsoleLog console;
    return riseeye::RenderCommand(options);
  }
  return Run(options);
}
