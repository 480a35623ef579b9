#pragma once
// What a WAV file's header says, read before the file is handed to the mixer: SDL's
// resampler sizes its buffers from the sample rate, and its reader a chunk's buffer from the
// chunk's size, and a rate of 1 Hz or a size of 4 GB in a damaged header makes it ask for an
// absurd allocation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Engine/Audio/AudioDevice.h"

namespace eng {

// The sample rate of the "fmt " chunk of a RIFF/WAVE file; absent when the bytes are not a
// WAV file or its chunks run past the end.
std::optional<uint32_t> WavSampleRate(std::string_view bytes);

// Empty when the sound may be decoded, else why not: "sample rate of 1 Hz, outside 8000 to
// 192000 Hz", or a chunk that claims more bytes than the file holds. Files that are not WAV
// are left to the decoder.
std::string RefusedWav(std::string_view bytes);

}  // namespace eng
