#pragma once
// Short VP8/WebM clips encoded with libavcodec and libavformat from generated frames: a moving
// two-colour pattern under the clip's title. The encoder runs single-threaded with fixed
// settings and the muxer in bit-exact mode, so the same recipe always gives the same bytes.
#include <filesystem>
#include <optional>
#include <string>

#include "ContentGen/Json.h"
#include "ContentGen/Sprites.h"

namespace contentgen {

struct VideoInfo {
  int frames = 0;
  int fps = 0;
  int width = 0;
  int height = 0;
};

// Turns libav's chatter down to errors; call once before encoding.
void QuietLibav();

// {"seconds": 2, "fps": 30, "size": [180, 320], "title": "...", "subtitle": "...",
//  "colors": [a, b], "pattern": "rings", "seed": ...}. Writes the clip atomically to path.
std::optional<VideoInfo> RenderVideo(Params& recipe, const DrawContext& context,
                                     const std::filesystem::path& path);

}  // namespace contentgen
