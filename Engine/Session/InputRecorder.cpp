#include "Engine/Session/InputRecorder.h"

#include <cstdio>

namespace eng {
namespace {

// A float written so that reading it back as a number gives the same float.
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

// Key names may hold spaces ("Left Shift"); a quoted word keeps them. SDL's key names hold no
// double quote but one, the key itself, which is written bare.
std::string KeyWord(const std::string& key) {
  if (key.find('"') != std::string::npos) return key;
  return "\"" + key + "\"";
}

std::string Finger(int pointer) { return pointer == 0 ? "" : " " + std::to_string(pointer); }

}  // namespace

constexpr const char* kHeader = "# recorded on a %dx%d screen at %d fps:%c";

InputRecorder::InputRecorder(std::ostream& out, int screenWidth, int screenHeight, int fps)
    : out_(out) {
  const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight);
  out_ << "# recorded on a " << screen << " screen at " << fps
       << " fps: play it with --script FILE --screen " << screen << " --fps " << fps << '\n';
}

bool ReadRecordingHeader(const std::string& line, int& width, int& height, int& fps) {
  int w = 0, h = 0, f = 0;
  char space = 0;
  if (std::sscanf(line.c_str(), kHeader, &w, &h, &f, &space) != 4 || space != ' ') return false;
  if (w < 1 || h < 1 || f < 1 || w > 16384 || h > 16384 || f > 100000) return false;
  width = w;
  height = h;
  fps = f;
  return true;
}

bool InputRecorder::TakesAFrame(const PlatformEvent& event) {
  switch (event.kind) {
    case PlatformEvent::PointerDown:
    case PlatformEvent::PointerMove:
    case PlatformEvent::PointerUp:
    case PlatformEvent::KeyDown:
    case PlatformEvent::KeyUp:
    case PlatformEvent::ControlDown:
    case PlatformEvent::ControlUp:
    case PlatformEvent::ControlSet: return true;
    default: return false;
  }
}

void InputRecorder::BeginFrame() {
  if (inFrame_ && !frameTaken_) ++owedFrames_;
  // The first line reaches the disk as the first frame begins: the file then shows that the
  // run is under way (and what it will replay at) while the rest is still held.
  if (!begun_) out_.flush();
  begun_ = true;
  inFrame_ = true;
  frameTaken_ = false;
}

void InputRecorder::WriteOwedFrames() {
  if (owedFrames_ > 0) out_ << "frames " << owedFrames_ << '\n';
  owedFrames_ = 0;
}

void InputRecorder::Record(const PlatformEvent& event) {
  const std::string at = Number(event.x) + " " + Number(event.y) + Finger(event.pointer);
  std::string line;
  switch (event.kind) {
    case PlatformEvent::PointerDown: line = "touch " + at; break;
    case PlatformEvent::PointerMove: line = "move " + at; break;
    // With its point: a finger may go up away from where it last moved.
    case PlatformEvent::PointerUp:
      line =
          "lift " + std::to_string(event.pointer) + " " + Number(event.x) + " " + Number(event.y);
      break;
    case PlatformEvent::KeyDown: line = "key " + KeyWord(event.key) + " down"; break;
    case PlatformEvent::KeyUp: line = "key " + KeyWord(event.key) + " up"; break;
    case PlatformEvent::ControlDown:
      if (!Alive(event.target)) return;
      line = "press " + event.target->Path();
      break;
    case PlatformEvent::ControlUp: line = "release"; break;
    case PlatformEvent::ControlSet:
      if (!Alive(event.target)) return;
      line = "slide " + event.target->Path() + " " + Number(event.value);
      break;
    case PlatformEvent::Background: line = "background on"; break;
    case PlatformEvent::Foreground: line = "background off"; break;
    case PlatformEvent::Quit:
    case PlatformEvent::None: return;
  }
  WriteOwedFrames();
  out_ << line << '\n';
  if (TakesAFrame(event)) frameTaken_ = true;
}

bool InputRecorder::Finish() {
  BeginFrame();  // closes the last frame
  inFrame_ = false;
  WriteOwedFrames();
  out_.flush();
  return static_cast<bool>(out_);
}

}  // namespace eng
