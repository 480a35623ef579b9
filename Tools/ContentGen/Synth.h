#pragma once
// Sound recipes: tones, sweeps, chimes, noise bursts, generated music, spoken lines, and mixes
// of these. Every recipe renders to mono samples at kSampleRate.
#include <string>
#include <vector>

#include "ContentGen/Json.h"
#include "ContentGen/Speech.h"

namespace contentgen {

struct AudioContext {
  const Speech* speech = nullptr;
  std::string tempDir;
};

// Renders the recipe; problems (unknown type, bad values, a failed espeak-ng run) are reported
// through params. The result is limited to a peak of 0.99.
std::vector<float> RenderAudio(Params& recipe, const AudioContext& context);

// Hz of a note name such as "A4", "C#5" or "Bb3"; 0 when it is not one.
double NoteFrequency(std::string_view name);

}  // namespace contentgen
