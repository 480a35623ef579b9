#pragma once
// A script played into a video file: the session runs on the offline platform frame by
// frame at the fixed step, each frame's picture and the sound mixed up to the next frame go
// to the encoder's thread, and the file takes the output's name by the output rule once it
// is complete (nothing is left of it when anything fails).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <string>

#include "Engine/Core/Screen.h"
#include "Engine/Session/AppSession.h"

namespace eng {

struct ClipRequest {
  SessionOptions session;
  // Laid out and drawn at this size; a side of odd length loses its last pixel in the file
  // (H.264's pictures have even sides).
  ScreenInfo screen = {720, 1280, {}};
  std::istream* script = nullptr;
  std::string scriptName;
  std::filesystem::path output;
  // A line on standard error that says how far the render is, redrawn in place.
  bool progress = false;
  // Asked before each frame: once true, the render ends there and what it rendered so far is
  // written, as at the script's end (null: never).
  std::function<bool()> stopWhen;
  // The mix, before encoding, as it is handed over (interleaved 48 kHz stereo): for tests.
  std::function<void(const std::vector<int16_t>&)> onSound;
};

struct ClipResult {
  int64_t frames = 0;
  double seconds = 0;
};

// False with one message in `error`.
bool RenderClip(const ClipRequest& request, ClipResult* result, std::string* error);

// The size a picture of `screen` is encoded at: its even part.
ScreenInfo EncodedSize(ScreenInfo screen);

}  // namespace eng
