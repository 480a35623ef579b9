#pragma once
// The platform of a render: a run drawn and heard frame by frame, as fast as the machine
// allows, with no display and no sound card. Each frame is drawn by the shared GL renderer
// into a window of SDL's offscreen driver (EGL on Mesa's llvmpipe) and read back; the sound is
// the window's own mixer, stepped (MixerAudioDevice's stepped mode on SDL's disk driver,
// writing to /dev/null), so that it mixes exactly up to each frame's start and a sound
// started in a frame starts at that frame's first sample; videos are decoded by the window's
// FFmpeg device, waited for, so that every frame shows the picture due.
//
// Game time advances by exactly 1/fps a frame. Nothing reaches the scene but the script:
// no events, no web pages opened.
//
// Limits: one at a time in a process (the mixer and SDL's drivers are process-wide), and it
// chooses SDL's offscreen video and disk audio drivers for the process. Dependencies: SDL2,
// SDL2_mixer, GL ES 2 through EGL, FFmpeg's libraries.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Backends/Ffmpeg/FfmpegVideoDevice.h"
#include "Engine/Backends/Gl/GlRenderer.h"
#include "Engine/Backends/Sdl/MixerAudioDevice.h"
#include "Engine/Backends/Sdl/SdlGlWindow.h"
#include "Engine/Core/Platform.h"

namespace eng {

class OfflinePlatform : public Platform {
 public:
  OfflinePlatform(ScreenInfo screen, int fps);
  ~OfflinePlatform() override;

  // The offscreen window at the screen's size exactly and the stepped mixer; false with a
  // message when either cannot be had.
  bool Open(std::string* error);

  ScreenInfo screen() const override { return screen_; }
  double FrameDelta() override { return 1.0 / fps_; }
  RenderDevice* render() override { return &device_; }
  AudioDevice* audio() override { return mixer_.get(); }
  VideoDevice* video() override { return &video_; }
  bool WriteScreenshot(const DrawList& list, const std::filesystem::path& png,
                       std::string* error) override;

  // Every frame drawn, as read back (rows from the top).
  std::function<void(const RgbaImage&)> onPicture;
  // The last of them (none before the first frame is drawn).
  const RgbaImage& lastPicture() const { return device_.picture; }

  // The sample (48 kHz) at which frame `frame` (counted from 0) starts: its time, exactly
  // when the rate divides 48000, else the next boundary of the mixer's smaller buffers.
  int64_t SampleOfFrame(int64_t frame) const;
  // Lets the mixer run to `sample` (from SampleOfFrame) while the frame loop goes on.
  void MixTo(int64_t sample);
  // Waits for what MixTo asked for and hands over what was mixed since the last call; false
  // when the mixer stopped.
  bool TakeMixed(std::vector<int16_t>& out);

 private:
  struct PictureDevice : RenderDevice {
    void Render(const DrawList& list) override;
    OfflinePlatform* owner = nullptr;
    GlRenderer renderer;
    RgbaImage picture;
  };

  ScreenInfo screen_;
  int fps_;
  int bufferFrames_;
  // Before the window, so that the renderer's last frame never outlives the videos.
  FfmpegVideoDevice video_;
  std::unique_ptr<MixerAudioDevice> mixer_;
  SdlGlWindow window_;
  PictureDevice device_;
};

}  // namespace eng
