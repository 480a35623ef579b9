#include "ContentGen/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace contentgen {

namespace {
void Put16(std::string& out, uint32_t v) {
  out += char(v & 0xff);
  out += char((v >> 8) & 0xff);
}
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}
uint32_t Get16(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
uint32_t Get32(std::string_view b, size_t at) { return Get16(b, at) | Get16(b, at + 2) << 16; }
}  // namespace

std::string EncodeWav(const std::vector<float>& samples, int rate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  std::string out = "RIFF";
  Put32(out, 36 + dataBytes);
  out += "WAVEfmt ";
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, 1);  // mono
  Put32(out, static_cast<uint32_t>(rate));
  Put32(out, static_cast<uint32_t>(rate) * 2);
  Put16(out, 2);
  Put16(out, 16);
  out += "data";
  Put32(out, dataBytes);
  out.reserve(out.size() + dataBytes);
  for (float s : samples) {
    const long v = std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f);
    Put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
  }
  return out;
}

std::optional<WavInfo> DecodeWav(std::string_view b) {
  if (b.size() < 12 || b.substr(0, 4) != "RIFF" || b.substr(8, 4) != "WAVE") return std::nullopt;
  WavInfo info;
  bool haveFormat = false;
  for (size_t at = 12; at + 8 <= b.size();) {
    const std::string_view id = b.substr(at, 4);
    const size_t size = Get32(b, at + 4);
    const size_t body = at + 8;
    if (id == "fmt " && size >= 16 && body + 16 <= b.size()) {
      if (Get16(b, body) != 1) return std::nullopt;  // not PCM
      info.channels = static_cast<int>(Get16(b, body + 2));
      info.rate = static_cast<int>(Get32(b, body + 4));
      info.bits = static_cast<int>(Get16(b, body + 14));
      haveFormat = true;
    } else if (id == "data" && haveFormat) {
      if (info.channels < 1 || (info.bits != 8 && info.bits != 16)) return std::nullopt;
      const size_t frameBytes = static_cast<size_t>(info.channels) * (info.bits / 8);
      // A streaming writer may leave the size open; take what the file holds.
      const size_t bytes = std::min(size, b.size() - body);
      info.frames = bytes / frameBytes;
      info.mono.resize(info.frames);
      for (size_t f = 0; f < info.frames; ++f) {
        float sum = 0;
        for (int c = 0; c < info.channels; ++c) {
          const size_t p = body + f * frameBytes + static_cast<size_t>(c) * (info.bits / 8);
          sum += info.bits == 16 ? static_cast<int16_t>(Get16(b, p)) / 32768.0f
                                 : (uint8_t(b[p]) - 128) / 128.0f;
        }
        info.mono[f] = sum / static_cast<float>(info.channels);
      }
      return info;
    }
    at = body + size + (size & 1);
  }
  return std::nullopt;
}

}  // namespace contentgen
