// riseeye: the rise-eye device toy. Picks the back end, loads the scene and runs the frame
// loop; headless runs play a script and write what happens as a trace.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "App/Options.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Backends/Headless/ScriptRunner.h"
#include "Engine/Backends/Headless/TraceWriter.h"
#include "Engine/Core/Log.h"

namespace {

// Log lines on standard error, unless the trace already carries them to standard output.
class ConsoleLog : public eng::LogSink {
 public:
  ConsoleLog() { eng::Log::AddSink(this); }
  ~ConsoleLog() override { eng::Log::RemoveSink(this); }
  void OnLog(eng::LogLevel level, std::string_view message, const eng::GameObject*) override {
    std::cerr << "[" << eng::LogLevelName(level) << "] " << message << '\n';
  }
};

int RunHeadless(const riseeye::Options& options) {
  std::ofstream traceFile;
  std::ostream* traceOut = nullptr;
  if (options.trace == "-") traceOut = &std::cout;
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

  eng::HeadlessSession session;
  std::string error;
  if (!session.Start(options.session, &error)) {
    std::cerr << "riseeye: " << error << '\n';
    return 2;
  }

  std::ifstream scriptFile;
  std::istream* script = nullptr;
  if (options.script == "-") script = &std::cin;
  else if (!options.script.empty()) {
    scriptFile.open(options.script, std::ios::binary);
    if (!scriptFile) {
      std::cerr << "riseeye: cannot read the script " << options.script << '\n';
      return 2;
    }
    script = &scriptFile;
  }
  if (script) {
    eng::ScriptRunner runner(session);
    if (!runner.Run(*script, options.script == "-" ? "<stdin>" : options.script, &error)) {
      std::cerr << "riseeye: " << error << '\n';
      session.Shutdown();
      return 2;
    }
  }
  session.Shutdown();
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
  return RunHeadless(options);
}
