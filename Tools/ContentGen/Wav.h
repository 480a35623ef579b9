#pragma once
// 16-bit PCM WAV: the only audio format the generator writes, and the one espeak-ng writes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contentgen {

inline constexpr int kSampleRate = 22050;

struct WavInfo {
  int rate = 0;
  int channels = 0;
  int bits = 0;
  size_t frames = 0;
  std::vector<float> mono;  // channels averaged, -1 … 1
};

// Mono 16-bit PCM at `rate`; samples are clamped to -1 … 1.
std::string EncodeWav(const std::vector<float>& samples, int rate);
// Reads a PCM WAV (8 or 16 bit, any channel count); nullopt when it is not one.
std::optional<WavInfo> DecodeWav(std::string_view bytes);

}  // namespace contentgen
