#pragma once
// A clip as an MP4 file that phones and desktop players play: H.264 pictures (libx264, High
// profile at level 4.1 at most, yuv420p) and AAC sound (FFmpeg's own encoder, 48 kHz stereo),
// with the index at the front (faststart) so that a browser starts playing before the whole
// file is there.
//
// Pictures come as RGBA rows from the top at the size given to Open, which must be even;
// sound as the mixer's 48 kHz 16-bit stereo. Nothing here is shared between threads: one
// thread calls everything.
//
// Limits: the whole file is written to `file` as it goes, then rewritten once at Finish to
// move its index to the front; a failed write is reported by the call that met it.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace eng {

struct Mp4Settings {
  int width = 720, height = 1280;
  int fps = 60;
  // x264's constant quality (lower: better and larger) and a bound on its rate, far below
  // what level 4.1 allows.
  int quality = 23;
  int maxKilobitsPerSecond = 10000;
};

// Why a picture of this size and rate could not be encoded within level 4.1 (8192 macroblocks
// a picture, 245760 a second) or at all (odd sides); "" when it can.
std::string RefusedMp4Size(int width, int height, int fps);

class Mp4Encoder {
 public:
  Mp4Encoder();
  ~Mp4Encoder();
  Mp4Encoder(const Mp4Encoder&) = delete;
  Mp4Encoder& operator=(const Mp4Encoder&) = delete;

  bool Open(const std::filesystem::path& file, const Mp4Settings& settings, std::string* error);
  // `rgba` holds height rows of `stride` bytes.
  bool AddPicture(const uint8_t* rgba, int stride, std::string* error);
  // `frames` stereo frames, interleaved.
  bool AddSound(const int16_t* samples, size_t frames, std::string* error);
  // Flushes both encoders and writes the index; the file is complete when this returns true.
  bool Finish(std::string* error);

  int64_t pictures() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace eng
