#pragma once
// Short VP8/WebM clips encoded with libavcodec and libavformat from generated frames: a moving
// two-colour pattern under the clip's title. The encoder runs single-threaded with fixed
// settings and the muxer in bit-exact mode, so the same recipe always gives the same bytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ContentGen/Json.h"
#include "ContentGen/Sprites.h"

namespace contentgen {

struct VideoInfo {
  int frames = 0;
  int fps = 0;
  int width = 0;
  int height = 0;
};

// A sound track: mono samples at `rate`. It is encoded as Opus at kTrackRate, as long as
// the pictures.
inline constexpr int kTrackRate = 48000;
struct SoundTrack {
  const std::vector<float>* samples = nullptr;
  int rate = 0;
};

// Encodes `frames` pictures, each drawn by `draw` into w × h × 3 RGB bytes, at `fps` into a
// WebM file at `path` (written in place), with `sound` as its sound track when given. ""
// when done, else what failed.
std::string EncodeWebm(const std::string& path, int w, int h, int fps, int frames,
                       const std::function<void(int, std::vector<uint8_t>&)>& draw,
                       const SoundTrack* sound);

// Turns libav's chatter down to errors; call once before encoding.
void QuietLibav();

// {"seconds": 2, "fps": 30, "size": [180, 320], "title": "...", "subtitle": "...",
//  "colors": [a, b], "pattern": "rings", "seed": ...}. Writes the clip atomically to path,
// with `sound` as its sound track when given.
std::optional<VideoInfo> RenderVideo(Params& recipe, const DrawContext& context,
                                     const std::filesystem::path& path,
                                     const SoundTrack* sound = nullptr);

}  // namespace contentgen
