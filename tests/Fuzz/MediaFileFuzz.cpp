// The window's media files, read as the window reads them: the input's first byte chooses a
// picture, a sound or a video and the rest is the file. Any bytes are decoded within the
// pictures' and sounds' limits or refused with a reason; nothing blocks, crashes or grows
// past them. The seeds are small pictures, sounds and videos of the kinds the content generator
// makes, and damaged ones the fuzzer found.
#include <SDL.h>
#include <SDL_mixer.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/Backends/Ffmpeg/FfmpegDecoder.h"
#include "Engine/Backends/Gl/ImageFile.h"
#include "Engine/Backends/Sdl/MixerAudioDevice.h"
#include "Engine/Backends/Sdl/SoundDecode.h"
#include "Engine/Backends/Sdl/WavHeader.h"
#include "tests/Fuzz/FuzzScratch.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

enum Kind : uint8_t { kPicture, kSound, kVideo, kKinds };

void Picture(const std::string& file) {
  eng::RgbaImage image;
  std::string error;
  if (!eng::ReadPng(file, image, &error)) {
    if (error.empty()) std::abort();  // a refusal always says why
    return;
  }
  if (image.width <= 0 || image.height <= 0 || image.width > eng::kMaxImageSide ||
      image.height > eng::kMaxImageSide ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4)
    std::abort();
}

void Sound(const std::string& bytes) {
  std::string why;
  Mix_Chunk* chunk = eng::DecodeSound(bytes, &why);
  const auto rate = eng::WavSampleRate(bytes);
  const bool rateRefused =
      rate && (*rate < eng::kLowestSampleRate || *rate > eng::kHighestSampleRate);
  if (chunk) {
    if (rateRefused || chunk->alen % 4 != 0) std::abort();  // 16-bit stereo frames
    Mix_FreeChunk(chunk);
  } else if (why.empty()) {
    std::abort();
  }
}

void Video(const std::string& file) {
  eng::PictureDecoder pictures;
  if (pictures.Open(file).empty()) {
    eng::Picture picture;
    std::string error;
    // A few pictures are enough to reach every header the decoder reads.
    for (int i = 0; i < 8 && pictures.Next(&picture, &error); ++i) {
      if (picture.width <= 0 || picture.height <= 0 ||
          picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4)
        std::abort();
    }
  }
  std::string error;
  const auto track = eng::DecodeSoundTrack(file, &error);
  if (track && track->samples.size() % eng::PcmTrack::kChannels != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  // The mixer decodes into the format of the device it opened; no sound card is needed.
  SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
  if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(eng::MixerAudioDevice::kRate, AUDIO_S16SYS, 2,
                                                     eng::MixerAudioDevice::kBufferFrames) != 0)
    std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const auto kind = static_cast<Kind>(data[0] % kKinds);
  eng::fuzz::Clean();
  const char* name = kind == kPicture ? "picture.png" : kind == kSound ? "sound.wav" : "video.webm";
  const std::string file = eng::fuzz::Put(name, data + 1, size - 1).string();
  switch (kind) {
    case kPicture: Picture(file); break;
    case kSound: Sound(std::string(reinterpret_cast<const char*>(data + 1), size - 1)); break;
    case kVideo: Video(file); break;
    case kKinds: break;
  }
  return 0;
}
