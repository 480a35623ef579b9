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
  bool headless = false;  // --headless; also when no window can be opened
  std::string script;     // "-" for standard input; empty: none
  std::string trace;      // "-" for standard output; empty: none
  std::string record;     // --record FILE: what is done in the window, as a script
  eng::TraceFormat traceFormat = eng::TraceFormat::Jsonl;
  // What a headless run lays out for, and the window's first size (--screen WxH).
  eng::ScreenInfo screen;
  bool screenGiven = false;
  // --frames N: stop after N frames; --screenshot FILE: then write the last frame's picture
  // there (PNG) with its draw list beside it (JSON).
  long long frames = 0;
  std::string screenshot;
  bool traceGiven = false, formatGiven = false, prepareFramesGiven = false;
  std::string timeline;  // an SVG picture of the run, written when it ends; empty: none
  // What the trace carries beyond its events; --timeline turns on what the picture needs.
  eng::TraceOptions traceOptions;
  // The headless demo plays against a scratch data folder unless --data-dir names one, so it
  // never changes a person's saved settings.
  bool scratchDataDir = false;
  // `riseeye timeline TRACE SVG`: draws a saved JSON-lines trace ("-": standard input).
  std::string drawTrace, drawSvg;
  // `riseeye render SCRIPT OUT.mp4`: plays the script into a video file.
  std::string renderScript, renderVideo;
  bool fpsGiven = false;
};

enum class ParseResult { Run, Draw, Render, Help, Error };

// A headless run with no --script plays the default scene's demo script with a readable
// trace on standard output; a window with no script is played by a person. "timeline TRACE
// SVG" as the first words draws a saved trace instead; "render SCRIPT OUT.mp4" renders a
// script into a video file, with the options a render takes. The classes --trace-watch names
// are looked up: the engine's types are registered first (RegisterEngineTypes).
ParseResult ParseOptions(int argc, char** argv, Options& options, std::string* error);
// Turns `options` into the headless demo's, where no script was given: the demo script, a
// readable trace on standard output, and a scratch data folder unless one was given.
void PlayDemoWhenNoScript(Options& options);
// A window a person plays (no script, no recording) prepares videos as the session's rule for
// a person's play says (SessionOptions::SetPlayedByAPerson), unless --prepare-frames says
// otherwise.
void UseWindowDefaults(Options& options);
const char* HelpText();

}  // namespace riseeye
