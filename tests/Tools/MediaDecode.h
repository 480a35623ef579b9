#pragma once
// The page's sounds and videos read back with FFmpeg's libraries, independent of the
// generator's encoders: decoded sound, where one sound lines up with another, and what an
// MP4 file holds.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace contentcheck {

struct DecodedSound {
  int rate = 0;
  std::vector<float> mono;  // channels averaged
};

// The first sound stream of a file, every sample the decoder gives (FFmpeg skips what the
// container says to skip, and nothing else); nullopt when it cannot be read.
std::optional<DecodedSound> DecodeSound(const std::filesystem::path& file);

struct Alignment {
  int lag = 0;           // `later` holds `earlier`'s samples this many samples on
  double residue = 1.0;  // squared difference over the window / the window's energy
};

// Where `earlier`'s first loud stretch (4096 samples from the first beyond 0.05) best lines
// up in `later`, searching lags from..to.
Alignment Align(const std::vector<float>& earlier, const std::vector<float>& later, int from,
                int to);

struct Mp4Facts {
  std::string problem;  // empty when it could be read
  std::string videoCodec, audioCodec;  // "" when missing
  int profile = -1;                    // H.264 profile_idc
  bool yuv420p = false;
  bool reorders = true;     // pictures come out later than they go in (B-frames)
  bool indexFirst = false;  // the moov box comes before the mdat box
  int frames = 0;
  double fps = 0;
};

Mp4Facts ReadMp4(const std::filesystem::path& file);

}  // namespace contentcheck
