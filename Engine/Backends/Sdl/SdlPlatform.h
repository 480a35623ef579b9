#pragma once
// The desktop platform: an SDL2 window with a GL ES 2 context that the shared GL renderer
// draws into, the frame delta measured with SDL's performance counter (clamped, see
// FrameClock), the mouse and touch screen as pointers at points, keys by name (what they do
// is scene data: KeyBinding), minimising as going to the background, closing the window as
// quitting, the system's web page opener, and the screen saver held off while the app asks
// for the screen to stay on (SDL alone would hold it off for as long as the window is open).
// Its clips are session recordings the person's play is replayed from (SessionClips).
//
// Sound goes to SDL2_mixer (MixerAudioDevice), videos to FFmpeg's decoders
// (FfmpegVideoDevice); without a sound device the app runs silent, with one warning.
//
// Limitations: the opener needs a POSIX system. Dependencies: SDL2, SDL2_mixer, FFmpeg's
// libraries, GL ES 2 (Mesa's llvmpipe serves with SDL's offscreen driver when there is no
// display).
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Backends/Ffmpeg/FfmpegVideoDevice.h"
#include "Engine/Backends/Gl/GlRenderer.h"
#include "Engine/Backends/Sdl/MixerAudioDevice.h"
#include "Engine/Backends/Sdl/SdlEvents.h"
#include "Engine/Backends/Sdl/SdlGlWindow.h"
#include "Engine/Backends/Sdl/SessionClips.h"
#include "Engine/Backends/System/SystemUrlOpener.h"
#include "Engine/Core/Platform.h"
#include "Engine/Session/FrameClock.h"
#include "Engine/Session/FramePacer.h"

namespace eng {

class SdlPlatform : public Platform {
 public:
  SdlPlatform();
  ~SdlPlatform() override;

  // Opens the window; false with a message when there is no display or no GL ES 2.
  bool Open(const SdlWindowOptions& options, std::string* error);

  ScreenInfo screen() const override;
  double FrameDelta() override;
  void PumpEvents(AppSession& session) override;
  RenderDevice* render() override { return &device_; }
  AudioDevice* audio() override { return audio_.get(); }
  VideoDevice* video() override { return &video_; }
  UrlOpener* urlOpener() override { return &opener_; }
  void KeepScreenAwake(bool on) override;
  ClipState clipState() const override { return clips_.state(); }
  double clipSeconds() const override { return clips_.seconds(); }
  void StartClip(double limitSeconds) override { clips_.RequestStart(limitSeconds); }
  void StopClip() override { clips_.RequestStop(); }
  const SessionClips& clips() const { return clips_; }
  SessionClips& clips() { return clips_; }

  // Draws `list` and writes what it drew as a PNG, without showing it (the next frame is
  // drawn afresh anyway).
  bool WriteScreenshot(const DrawList& list, const std::filesystem::path& png,
                       std::string* error) override;
  // Holds each frame's start to one every `seconds` of real time (0: as fast as the window
  // swaps); see PacedPeriod.
  void PaceFrames(double seconds) { pacer_.SetPeriod(seconds); }
  // The refresh rate of the display the window is on; 0 where it reports none.
  int DisplayRate() const;
  // Frames drawn and shown so far.
  int64_t framesDrawn() const { return device_.frames; }
  GlRenderer& renderer() { return device_.renderer; }
  SdlGlWindow& window() { return window_; }

 private:
  // Draws the frame and shows it.
  struct WindowDevice : RenderDevice {
    void Render(const DrawList& list) override;
    SdlGlWindow* window = nullptr;
    GlRenderer renderer;
    int64_t frames = 0;
  };
  void UpdateSizes();

  // Before the window, so that the renderer's last frame never outlives the videos.
  FfmpegVideoDevice video_;
  std::unique_ptr<MixerAudioDevice> audio_;  // null: silent
  SdlGlWindow window_;
  WindowDevice device_;
  SystemUrlOpener opener_;
  FrameClock clock_;
  FramePacer pacer_;
  SdlEventTranslator translator_;
  SessionClips clips_;
  int width_ = 0, height_ = 0;
};

}  // namespace eng
