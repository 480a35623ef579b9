// riseeye: the rise-eye device toy. Parses the command line, picks the
// platform, starts the app session and runs its frame loop; a script plays
// through the session and what happens is written as a trace.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "App/Options.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Core/Log.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Session/TraceWriter.h"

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

// A script is read from a regular file (or standard input, "-"): a device or a
// pipe named as a script could block or never end.
bool OpenScript(const std::string& name, std::ifstream& file, std::istream*& script) {
  if (name == "-") {
    script = &std::cin;
    return true;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(name, ec)) {
    std::cerr << "riseeye: cannot read the script " << name
              << (std::filesystem::exists(name, ec) ? ": not a regular file" : ": no such file")
              << '\n';
    return false;
  }
  file.open(name, std::ios::binary);
  if (!file) {
    std::cerr << "riseeye: cannot read the script " << name << '\n';
    return false;
  }
  script = &file;
  return true;
}

int Run(const riseeye::Options& options) {
  std::ofstream traceFile;
  std::ostream* traceOut = nullptr;
  if (options.trace == "-")
    traceOut = &std::cout;
  else if (!options.trace.empty()) {
    traceFile.open(options.trace, std::ios::binary | std::ios::trunc);
    if (!traceFile) {
      std::cerr << "riseeye: cannot write the trace to " << options.trace << '\n';
      return 2;
    }
    traceOut = &traceFile;
  }
  std::unique_ptr<eng::TraceWriter> writer;
  if (traceOut) writer = std::make_unique<eng::TraceWriter>(*traceOut, options.traceFormat);
  std::unique_ptr<ConsoleLog> console;
  if (options.trace != "-") console = std::make_unique<ConsoleLog>();

  std::ifstream scriptFile;
  std::istream* script = nullptr;
  if (!options.script.empty() && !OpenScript(options.script, scriptFile, script)) return 2;

  eng::HeadlessPlatform platform(options.screen, options.session.fps);
  eng::AppSession session;
  std::string error;
  if (!session.Start(options.session, platform, &error)) {
    std::cerr << "riseeye: " << error << '\n';
    return 2;
  }
  eng::ScriptRunner runner(session);
  if (script) {
    runner.Play(*script, options.script == "-" ? "<stdin>" : options.script);
    session.AttachScript(&runner);
  }
  while (!session.quitRequested() && !(script && runner.done()))
    session.Step(platform.FrameDelta());
  session.AttachScript(nullptr);
  session.Shutdown();
  if (runner.failed()) {
    std::cerr << "riseeye: " << runner.error() << '\n';
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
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
  return Run(options);
}
