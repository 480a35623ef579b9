#pragma once
// The mixer device heard through SDL's disk driver: the output file is what a listener would
// hear, frame for frame. A marker played before anything else shows where the device's mixed
// count starts in the file, so that a position the device gives for a start (onStart,
// MixedFrames) is an index into what Read() returns.
//
// Header only: it needs SDL2_mixer, which only the desktop tests link.
#include <SDL_mixer.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Sdl/MixerAudioDevice.h"
#include "tests/Support/TempDir.h"

namespace eng::test {

// One frame of the mixer's output: 16-bit stereo.
struct StereoFrame {
  int16_t left = 0, right = 0;
  bool silent() const { return left == 0 && right == 0; }
  friend bool operator==(const StereoFrame&, const StereoFrame&) = default;
};

inline void PrintTo(const StereoFrame& f, std::ostream* os) {
  *os << "(" << f.left << ", " << f.right << ")";
}

inline std::vector<StereoFrame> Constant(int frames, int16_t left, int16_t right) {
  return std::vector<StereoFrame>(frames, StereoFrame{left, right});
}

// `count` frames from `from`; empty when they are not all there.
inline std::vector<StereoFrame> Slice(const std::vector<StereoFrame>& v, int64_t from,
                                      int64_t count) {
  if (from < 0 || count < 0 || from + count > static_cast<int64_t>(v.size())) return {};
  return {v.begin() + from, v.begin() + from + count};
}

// A WAV file of `frames` in the mixer's own format (48 kHz, 16-bit stereo), so that the
// mixer plays it as written.
inline std::string MixerFormatWav(const std::vector<StereoFrame>& frames) {
  auto put = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto data = static_cast<uint32_t>(frames.size() * 4);
  std::string s = "RIFF";
  put(s, 36 + data, 4);
  s += "WAVEfmt ";
  put(s, 16, 4);
  put(s, 1, 2);  // PCM
  put(s, 2, 2);
  put(s, MixerAudioDevice::kRate, 4);
  put(s, MixerAudioDevice::kRate * 4, 4);
  put(s, 4, 2);
  put(s, 16, 2);
  s += "data";
  put(s, data, 4);
  for (const StereoFrame& f : frames) {
    put(s, static_cast<uint16_t>(f.left), 2);
    put(s, static_cast<uint16_t>(f.right), 2);
  }
  return s;
}

// What the mixer plays of a WAV file at a channel volume step (0..128): the file as SDL_mixer
// decodes it to its own format (the generated sounds are 22050 Hz mono; the mixer runs at
// 48 kHz stereo), each sample times the step over 128, cut toward zero as the mixer does.
// Needs the mixer open.
inline std::vector<StereoFrame> AsMixed(const std::string& file, int step) {
  std::vector<StereoFrame> out;
  Mix_Chunk* chunk = Mix_LoadWAV(file.c_str());
  if (!chunk) return out;
  const auto* samples = reinterpret_cast<const int16_t*>(chunk->abuf);
  for (size_t i = 0; i + 1 < chunk->alen / sizeof(int16_t); i += 2)
    out.push_back({static_cast<int16_t>(samples[i] * step / 128),
                   static_cast<int16_t>(samples[i + 1] * step / 128)});
  Mix_FreeChunk(chunk);
  return out;
}

// Waits until `device` has mixed `frame` frames; false when it stopped short (20 s at most).
inline bool MixUntil(const MixerAudioDevice& device, int64_t frame) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (device.MixedFrames() < frame && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return device.MixedFrames() >= frame;
}

class DiskAudio {
 public:
  // Sends SDL's audio to a file in `dir`, for the mixer opened after this. `delay`: SDL's
  // milliseconds a buffer; "0" mixes as fast as it can, null in real time.
  DiskAudio(const TempDir& dir, const char* delay) : file_((dir.path() / "out.raw").string()) {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
    if (delay)
      setenv("SDL_DISKAUDIODELAY", delay, 1);
    else
      unsetenv("SDL_DISKAUDIODELAY");
    marker_->file =
        dir.Write("marker.wav", MixerFormatWav(Constant(kFrames, kMarker.left, kMarker.right)))
            .string();
  }

  // Plays the marker and waits until it is mixed: once the device is open, before anything
  // else plays. The device's onStart is not told of it. False when the mixer stopped.
  bool PlayMarker(MixerAudioDevice& device) {
    auto told = std::exchange(device.onStart,
                              [this](const std::string&, int64_t frame) { markerAt_ = frame; });
    device.PlayOneShot(channel_, *marker_, 1, 1);
    device.onStart = std::move(told);
    return markerAt_ >= 0 && MixUntil(device, markerAt_ + kFrames);
  }

  // Once the device is closed (which finishes the file): the output from the device's first
  // mixed frame on, the marker silenced. Empty when the marker is not where it can be.
  std::vector<StereoFrame> Read() const {
    std::ifstream in(file_, std::ios::binary);
    std::vector<StereoFrame> out;
    StereoFrame f;
    while (in.read(reinterpret_cast<char*>(&f), sizeof f)) out.push_back(f);
    // Until the mixer first runs, the driver may write silence of its own, which the mixed
    // count does not include.
    const auto marker = std::find(out.begin(), out.end(), kMarker);
    const int64_t lead = (marker - out.begin()) - markerAt_;
    if (markerAt_ < 0 || marker == out.end() || lead < 0 ||
        static_cast<int64_t>(out.size()) < lead + markerAt_ + kFrames)
      return {};
    out.erase(out.begin(), out.begin() + lead);
    std::fill(out.begin() + markerAt_, out.begin() + markerAt_ + kFrames, StereoFrame{});
    return out;
  }

  int64_t markerAt() const { return markerAt_; }

 private:
  static constexpr StereoFrame kMarker{-1234, 4321};
  static constexpr int kFrames = 32;
  std::string file_;
  std::shared_ptr<AudioClip> marker_ = std::make_shared<AudioClip>();
  AudioSource channel_;  // a channel of the marker's own, in no scene
  int64_t markerAt_ = -1;
};

}  // namespace eng::test
