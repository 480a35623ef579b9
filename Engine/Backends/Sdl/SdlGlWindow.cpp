#include "Engine/Backends/Sdl/SdlGlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace eng {

namespace {
// A window taller or wider than the display's usable area shrinks to fit it, keeping its
// shape (a portrait phone stays one).
void FitToDisplay(int& width, int& height) {
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  const double scale = std::min({1.0, 0.95 * usable.w / width, 0.95 * usable.h / height});
  width = std::max(1, static_cast<int>(width * scale));
  height = std::max(1, static_cast<int>(height * scale));
}
}  // namespace

SdlGlWindow::~SdlGlWindow() { Close(); }

bool SdlGlWindow::Open(const SdlWindowOptions& options, std::string* error) {
  Close();
  // With no display SDL would fall back to its offscreen driver and draw where nobody sees:
  // that driver serves only when asked for by name (tests, benchmarks).
  const char* asked = SDL_getenv("SDL_VIDEODRIVER");
#if defined(__linux__)
  if (!asked && !SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY")) {
    if (error)
      *error = "no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)";
    return false;
  }
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    if (error) *error = std::string("no display to open a window on (") + SDL_GetError() + ")";
    return false;
  }
  videoStarted_ = true;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool invisible =
      driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
  if (invisible && !(asked && std::strcmp(asked, driver) == 0)) {
    if (error)
      *error = std::string("no display to open a window on (only SDL's ") + driver + " driver)";
    Close();
    return false;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  int width = options.width, height = options.height;
  if (options.fitToDisplay) FitToDisplay(width, height);
  window_ = SDL_CreateWindow(options.title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                             height, flags);
  if (!window_) {
    if (error) *error = std::string("the window could not be opened (") + SDL_GetError() + ")";
    Close();
    return false;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) {
    if (error) *error = std::string("no OpenGL ES 2 context (") + SDL_GetError() + ")";
    Close();
    return false;
  }
  SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
  vsync_ = options.vsync && SDL_GL_SetSwapInterval(1) == 0;
  if (!options.vsync) SDL_GL_SetSwapInterval(0);
  return true;
}

void SdlGlWindow::Close() {
  if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
  context_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
  if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  videoStarted_ = false;
}

void SdlGlWindow::DrawableSize(int& width, int& height) const {
  width = height = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &width, &height);
}

void SdlGlWindow::Present() {
  if (window_) SDL_GL_SwapWindow(window_);
}

}  // namespace eng
