#pragma once
// Writes what a person did as a script the session can play again: touches, moves and lifts
// at points with their finger, keys going down and up, the background and back, with
// `frames N` between them counted in the session's frames. Played at the same fixed step
// (the session runs a recorded run at it), the script gives the same trace.
//
// A script's input command takes the frame that delivers it, so the session hands at most
// one input to the scene a frame while it records (the rest wait for the next frames) and
// the script can say exactly what happened in each frame.
#include <cstdint>
#include <ostream>
#include <string>

#include "Engine/Session/PlatformEvent.h"

namespace eng {

// The screen and frame rate a recording's first line names; false when `line` is not such a
// line (a script written by hand).
bool ReadRecordingHeader(const std::string& line, int& width, int& height, int& fps);

class InputRecorder {
 public:
  // `out` is kept by the caller until Finish. The screen and the frame rate the run lays out
  // and steps at are named in the script's first line: a replay needs the same ones.
  InputRecorder(std::ostream& out, int screenWidth, int screenHeight, int fps);

  // A frame begins: the one before it ran without an input of its own unless one was taken.
  void BeginFrame();
  // `event` was delivered in this frame; a Quit is not written (the script's end is the end).
  void Record(const PlatformEvent& event);
  // Writes the frames after the last input. False when the file could not be written.
  bool Finish();

  // Whether `event` takes a frame of its own when played as a script.
  static bool TakesAFrame(const PlatformEvent& event);

 private:
  void WriteOwedFrames();

  std::ostream& out_;
  int64_t owedFrames_ = 0;   // frames run since the last input's own frame
  bool inFrame_ = false;     // a frame has begun
  bool begun_ = false;       // the first frame has begun
  bool frameTaken_ = false;  // this frame belongs to an input command
};

}  // namespace eng
