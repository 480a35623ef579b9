#pragma once
// An SDL2 window with an OpenGL ES 2.0 context and an 8-bit stencil buffer (the
// renderer's masks need it): what the desktop platform draws into, and what the
// renderer's tests open with SDL's offscreen driver. Opening starts SDL's video
// subsystem; closing stops it again.
#include <string>

struct SDL_Window;

namespace eng {

struct SdlWindowOptions {
  const char* title = "riseeye";
  int width = 540, height = 960;  // a 9:16 portrait phone at half size
  bool resizable = true;
  // Shrink a window larger than the display to fit it, keeping its shape; off when a size
  // was asked for exactly.
  bool fitToDisplay = true;
  bool vsync = true;
};

class SdlGlWindow {
 public:
  SdlGlWindow() = default;
  ~SdlGlWindow();
  SdlGlWindow(const SdlGlWindow&) = delete;
  SdlGlWindow& operator=(const SdlGlWindow&) = delete;

  // False with a message naming what failed (no display, no GL ES 2
  // context...).
  bool Open(const SdlWindowOptions& options, std::string* error);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }

  SDL_Window* window() const { return window_; }
  // The size GL draws at, pixels (larger than the window's size on a
  // high-density screen).
  void DrawableSize(int& width, int& height) const;
  void Present();
  // Whether swapping waits for the display's refresh.
  bool vsync() const { return vsync_; }

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool videoStarted_ = false;
  bool vsync_ = false;
};

}  // namespace eng
