#pragma once
// The command line of riseeye, parsed into options that no back end owns.
#include <string>

#include "Engine/Core/Screen.h"
#include "Engine/Core/Trace.h"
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
  std::string timeline;    // an SVG picture of the run, written when it ends; empty: none
  // What the trace carries beyond its events; --timeline turns on what the picture needs.
  eng::TraceOptions traceOptions;
  // `riseeye timeline TRACE SVG`: draws a saved JSON-lines trace ("-": standard input).
  std::string drawTrace, drawSvg;
};

enum class ParseResult { Run, Draw, Help, Error };

// With no --script, the default scene's demo script is played with a readable trace on
// standard output. "timeline TRACE SVG" as the first words draws a saved trace instead.
ParseResult ParseOptions(int argc, char** argv, Options& options, std::string* error);
const char* HelpText();

}  // namespace riseeye
