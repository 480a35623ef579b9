#include "Engine/Backends/Sdl/WavHeader.h"

namespace eng {

namespace {
uint32_t Little32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
}  // namespace

std::optional<uint32_t> WavSampleRate(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    return std::nullopt;
  size_t at = 12;
  while (bytes.size() - at >= 8) {
    const uint32_t size = Little32(bytes, at + 4);
    if (bytes.substr(at, 4) == "fmt ") {
      // format (2 bytes), channels (2), then the rate.
      if (size < 8 || bytes.size() - at - 8 < 8) return std::nullopt;
      return Little32(bytes, at + 12);
    }
    // Chunks are padded to an even size.
    const uint64_t next = static_cast<uint64_t>(at) + 8 + size + (size & 1);
    if (next > bytes.size()) return std::nullopt;
    at = static_cast<size_t>(next);
  }
  return std::nullopt;
}

std::string RefusedSampleRate(std::string_view bytes) {
  const std::optional<uint32_t> rate = WavSampleRate(bytes);
  if (!rate || (*rate >= kLowestSampleRate && *rate <= kHighestSampleRate)) return {};
  return "sample rate of " + std::to_string(*rate) + " Hz, outside " +
         std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate) + " Hz";
}

}  // namespace eng
