#include "Engine/Backends/Offline/OfflinePlatform.h"

#include <cstdlib>

namespace eng {

namespace {
// The mixer's buffer when a frame's sound is not a whole number of samples: small, so that a
// sound starts within 1.7 ms of its frame.
constexpr int kFallbackBufferFrames = 80;
}  // namespace

OfflinePlatform::OfflinePlatform(ScreenInfo screen, int fps)
    : screen_(screen),
      fps_(fps > 0 ? fps : 60),
      bufferFrames_(MixerAudioDevice::kRate % fps_ == 0 ? MixerAudioDevice::kRate / fps_
                                                        : kFallbackBufferFrames) {
  device_.owner = this;
}

OfflinePlatform::~OfflinePlatform() = default;

bool OfflinePlatform::Open(std::string* error) {
  // No display and no sound card are needed: the picture is read back and the sound taken
  // from the mixer, so the drivers that need neither are chosen for the whole process.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  // While the mixer waits for the frame loop, the driver writes silence of its own: a
  // millisecond between its buffers keeps that from taking a core.
  setenv("SDL_DISKAUDIODELAY", "1", 1);
  SdlWindowOptions options;
  options.title = "riseeye render";
  options.width = screen_.width;
  options.height = screen_.height;
  options.resizable = false;
  options.fitToDisplay = false;
  options.vsync = false;
  if (!window_.Open(options, error)) return false;
  int width = 0, height = 0;
  window_.DrawableSize(width, height);
  if (width != screen_.width || height != screen_.height) {
    if (error)
      *error = "the offscreen window draws at " + std::to_string(width) + "x" +
               std::to_string(height) + ", not " + std::to_string(screen_.width) + "x" +
               std::to_string(screen_.height);
    return false;
  }
  MixerAudioDevice::Setup setup;
  setup.bufferFrames = bufferFrames_;
  setup.stepped = true;
  std::string why;
  mixer_ = MixerAudioDevice::Open(setup, &why);
  if (!mixer_) {
    if (error) *error = "no sound to render: " + why;
    return false;
  }
  video_.WaitForDecoding(true);
  return true;
}

int64_t OfflinePlatform::SampleOfFrame(int64_t frame) const {
  const int64_t exact = frame * MixerAudioDevice::kRate / fps_;
  const int64_t remainder = (frame * MixerAudioDevice::kRate) % fps_;
  const int64_t sample = exact + (remainder ? 1 : 0);
  return (sample + bufferFrames_ - 1) / bufferFrames_ * bufferFrames_;
}

void OfflinePlatform::MixTo(int64_t sample) {
  if (mixer_) mixer_->MixTo(sample);
}

bool OfflinePlatform::TakeMixed(std::vector<int16_t>& out) {
  return mixer_ && mixer_->TakeMixed(out);
}

void OfflinePlatform::PictureDevice::Render(const DrawList& list) {
  renderer.Render(list);
  if (renderer.ReadPixels(list.width, list.height, picture) && owner->onPicture)
    owner->onPicture(picture);
}

bool OfflinePlatform::WriteScreenshot(const DrawList& list, const std::filesystem::path& png,
                                      std::string* error) {
  return WriteDrawnPng(device_.renderer, list, png, error);
}

}  // namespace eng
