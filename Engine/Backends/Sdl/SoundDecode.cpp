#include "Engine/Backends/Sdl/SoundDecode.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <climits>

#include "Engine/Backends/Sdl/WavHeader.h"

namespace eng {

Mix_Chunk* DecodeSound(const std::string& bytes, std::string* why) {
  if (std::string refused = RefusedWav(bytes); !refused.empty()) {
    *why = std::move(refused);
    return nullptr;
  }
  if (bytes.size() > static_cast<size_t>(INT_MAX)) {
    *why = "too large to decode";
    return nullptr;
  }
  SDL_RWops* in = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!in) {
    *why = SDL_GetError();
    return nullptr;
  }
  // Closed here, not by the mixer: on some of its refusals (a file of a few bytes) the mixer
  // leaves it open when asked to close it. The chunk holds the decoded sound.
  Mix_Chunk* chunk = Mix_LoadWAV_RW(in, 0);
  if (!chunk) *why = Mix_GetError();
  SDL_RWclose(in);
  return chunk;
}

}  // namespace eng
