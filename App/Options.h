#pragma once
// The command line of riseeye, parsed into options that no back end owns.
#include <string>

#include "Engine/Core/Screen.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/TraceWriter.h"

namespace riseeye {

struct Options {
  eng::SessionOptions session;
  bool headless = true;  // the only back end until the window lands
  std::string script;    // "-" for standard input; empty: none
  std::string trace;     // "-" for standard output; empty: none
  eng::TraceFormat traceFormat = eng::TraceFormat::Jsonl;
  eng::ScreenInfo screen;  // what a headless run lays out for (--screen WxH)
};

enum class ParseResult { Run, Help, Error };

// With no --script, the default scene's demo script is played with a readable trace on
// standard output.
ParseResult ParseOptions(int argc, char** argv, Options& options, std::string* error);
const char* HelpText();

}  // namespace riseeye
