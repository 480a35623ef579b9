#pragma once
// A sound file's bytes decoded by SDL2_mixer into the open mixer's format. The bytes are the
// bounded reader's (the mixer never opens a file itself), and a WAV header's sample rate is
// checked, with its chunks' sizes, before the mixer sizes its buffers by them.
#include <string>

struct Mix_Chunk;

namespace eng {

// The decoded sound (freed with Mix_FreeChunk), or null with why not in `why`. Needs the
// mixer open.
Mix_Chunk* DecodeSound(const std::string& bytes, std::string* why);

}  // namespace eng
