#pragma once
// Short clips encoded with libavcodec and libavformat from generated frames: a moving
// two-colour pattern under the clip's title, as VP8/Opus in WebM (the desktop's) and as
// H.264/AAC in MP4 (the page's: the one kind of video every phone browser plays). The
// encoders run single-threaded with fixed settings and the muxers in bit-exact mode, so the
// same recipe always gives the same bytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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

// A container with its picture and sound encoders and their settings.
struct ClipFormat {
  const char* muxer;
  const char* containerName;
  const char* videoEncoder;
  const char* videoName;
  int64_t videoBitRate;  // 0: the encoder's options decide
  std::vector<std::pair<const char*, const char*>> videoOptions;
  const char* audioEncoder;
  const char* audioName;
  int64_t audioBitRate;
  std::vector<std::pair<const char*, const char*>> muxerOptions;

  static const ClipFormat& Webm();  // VP8 and Opus
  static const ClipFormat& Mp4();   // H.264 (main, no B-frames) and AAC, index first
};

// Encodes `frames` pictures, each drawn by `draw` into w × h × 3 RGB bytes, at `fps` into a
// file of `format` at `path` (written in place), with `sound` as its sound track when given.
// "" when done, else what failed.
std::string EncodeClip(const std::string& path, const ClipFormat& format, int w, int h, int fps,
                       int frames, const std::function<void(int, std::vector<uint8_t>&)>& draw,
                       const SoundTrack* sound);

// EncodeClip as VP8/Opus WebM.
std::string EncodeWebm(const std::string& path, int w, int h, int fps, int frames,
                       const std::function<void(int, std::vector<uint8_t>&)>& draw,
                       const SoundTrack* sound);

// Turns libav's chatter down to errors; call once before encoding.
void QuietLibav();

// {"seconds": 2, "fps": 30, "size": [180, 320], "title": "...", "subtitle": "...",
//  "colors": [a, b], "pattern": "rings", "seed": ...}. Writes the clip atomically to path as
// WebM, and to webPath as MP4 when one is given, with `sound` as their sound track when given.
std::optional<VideoInfo> RenderVideo(Params& recipe, const DrawContext& context,
                                     const std::filesystem::path& path,
                                     const SoundTrack* sound = nullptr,
                                     const std::filesystem::path& webPath = {});

}  // namespace contentgen
