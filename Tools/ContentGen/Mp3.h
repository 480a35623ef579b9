#pragma once
// MP3 sound files for the page: every phone browser's Web Audio decodes MP3 (Ogg Opus only
// some). Constant bit rate and no information frame, so that no decoder trims anything on
// the strength of a header it may or may not read: each decoder gives the encoder's lead-in
// and its own fixed delay before the first sample, which the file's lead says.
#include <optional>
#include <string>
#include <vector>

namespace contentgen {

inline constexpr int kMp3BitRate = 40000;

struct Mp3 {
  std::string bytes;
  // Samples a decoder gives before the sound's first one: the encoder's lead-in and the
  // decoder's delay (576 + 529 for LAME).
  int leadSamples = 0;
};

// Mono samples at `rate` (one of MP3's rates) as an MP3 stream; nullopt, with the reason in
// *error, when libavcodec cannot encode them.
std::optional<Mp3> EncodeMp3(const std::vector<float>& samples, int rate, std::string* error);

}  // namespace contentgen
