#include "Engine/Backends/Sdl/WavHeader.h"

#include "Engine/Core/Utf8.h"

namespace eng {

namespace {
uint32_t Little32(std::string_view b, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
}  // namespace

namespace {
struct Chunk {
  std::string_view id;
  size_t at = 0;      // of its 8-byte header
  uint32_t size = 0;  // as its header says, which may run past the file's end
};

// Calls `visit` with each chunk of a RIFF/WAVE file in order, until it returns false or a
// chunk runs past the end (that one is visited last); false when the bytes are not a WAV file.
template <class Visit>
bool EachChunk(std::string_view bytes, Visit visit) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE")
    return false;
  size_t at = 12;
  while (bytes.size() - at >= 8) {
    const Chunk chunk{bytes.substr(at, 4), at, Little32(bytes, at + 4)};
    if (!visit(chunk)) break;
    // Chunks are padded to an even size.
    const uint64_t next = static_cast<uint64_t>(at) + 8 + chunk.size + (chunk.size & 1);
    if (next > bytes.size()) break;
    at = static_cast<size_t>(next);
  }
  return true;
}
}  // namespace

std::optional<uint32_t> WavSampleRate(std::string_view bytes) {
  std::optional<uint32_t> rate;
  EachChunk(bytes, [&](const Chunk& chunk) {
    if (chunk.id != "fmt ") return true;
    // format (2 bytes), channels (2), then the rate.
    if (chunk.size >= 8 && bytes.size() - chunk.at - 8 >= 8) rate = Little32(bytes, chunk.at + 12);
    return false;
  });
  return rate;
}

std::string RefusedWav(std::string_view bytes) {
  std::string why;
  // SDL takes a chunk's size at its word and allocates that much before it reads: a few bytes
  // claiming 4 GB of sound would ask for 4 GB.
  EachChunk(bytes, [&](const Chunk& chunk) {
    const size_t left = bytes.size() - chunk.at - 8;
    if (chunk.size <= left) return true;
    why = "its \"" + PrintableUtf8(chunk.id) + "\" chunk claims " + std::to_string(chunk.size) +
          " bytes, and the file holds " + std::to_string(left) + " after it";
    return false;
  });
  if (!why.empty()) return why;
  const std::optional<uint32_t> rate = WavSampleRate(bytes);
  if (!rate || (*rate >= kLowestSampleRate && *rate <= kHighestSampleRate)) return {};
  return "sample rate of " + std::to_string(*rate) + " Hz, outside " +
         std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate) + " Hz";
}

}  // namespace eng
