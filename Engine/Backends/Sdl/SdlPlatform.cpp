#include "Engine/Backends/Sdl/SdlPlatform.h"

#include <SDL.h>

#include "Engine/Core/Log.h"
#include "Engine/Session/AppSession.h"

namespace eng {

SdlPlatform::SdlPlatform() { device_.window = &window_; }
SdlPlatform::~SdlPlatform() = default;

bool SdlPlatform::Open(const SdlWindowOptions& options, std::string* error) {
  // A touch is read as a finger; SDL's copy of it as a mouse click is dropped when read.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  // The screen may dim and lock as the system decides, except while the app asks otherwise.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (!window_.Open(options, error)) return false;
  UpdateSizes();
  std::string why;
  audio_ = MixerAudioDevice::Open(&why);
  if (!audio_) Log::Warning("No sound: " + why + "; the app runs silent");
  return true;
}

void SdlPlatform::KeepScreenAwake(bool on) {
  if (on)
    SDL_DisableScreenSaver();
  else
    SDL_EnableScreenSaver();
}

void SdlPlatform::UpdateSizes() {
  int windowWidth = 0, windowHeight = 0;
  if (window_.window()) SDL_GetWindowSize(window_.window(), &windowWidth, &windowHeight);
  window_.DrawableSize(width_, height_);
  translator_.SetSizes(windowWidth, windowHeight, width_, height_);
}

ScreenInfo SdlPlatform::screen() const {
  ScreenInfo info;
  if (width_ > 0 && height_ > 0) {
    info.width = width_;
    info.height = height_;
  }
  return info;
}

namespace {
double Now() {
  return static_cast<double>(SDL_GetPerformanceCounter()) /
         static_cast<double>(SDL_GetPerformanceFrequency());
}
}  // namespace

double SdlPlatform::FrameDelta() {
  if (const double wait = pacer_.WaitAfterFrame(Now()); wait > 0) {
    const double until = Now() + wait;
    // SDL's delay is in whole milliseconds and may sleep past them: the last one is waited out.
    if (wait > 0.002) SDL_Delay(static_cast<Uint32>((wait - 0.001) * 1000));
    while (Now() < until) {
    }
  }
  return clock_.Tick(Now());
}

int SdlPlatform::DisplayRate() const {
  SDL_DisplayMode mode{};
  if (!window_.window() || SDL_GetWindowDisplayMode(window_.window(), &mode) != 0) return 0;
  return mode.refresh_rate > 0 ? mode.refresh_rate : 0;
}

void SdlPlatform::PumpEvents(AppSession& session) {
  // Sounds whose clips finished decoding since the last frame start before this frame's.
  if (audio_) audio_->StartDecoded();
  // Before this frame's input, which then belongs to the clip just begun.
  clips_.Pump(session, static_cast<double>(SDL_GetPerformanceCounter()) /
                           static_cast<double>(SDL_GetPerformanceFrequency()));
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    if (event.type == SDL_WINDOWEVENT && (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                                          event.window.event == SDL_WINDOWEVENT_RESIZED)) {
      UpdateSizes();
    }
    session.Deliver(translator_.Translate(event));
  }
}

void SdlPlatform::WindowDevice::Render(const DrawList& list) {
  renderer.Render(list);
  ++frames;
  window->Present();
}

bool SdlPlatform::WriteScreenshot(const DrawList& list, const std::filesystem::path& png,
                                  std::string* error) {
  if (!window_.IsOpen()) {
    if (error) *error = "no window";
    return false;
  }
  return WriteDrawnPng(device_.renderer, list, png, error);
}

}  // namespace eng
