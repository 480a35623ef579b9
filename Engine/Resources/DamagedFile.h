#pragma once
// The one warning for a resource file that is there but cannot be decoded (a PNG, a WAV, a
// WebM), in the same form whichever device finds it:
//
//   Damaged WAV file "/res/Audio/touch.wav" (<what the decoder said>): nothing plays
//
// Each file is reported once for the run, however many times it is asked for, so a device
// may call this at every failed attempt. Frame-loop thread only, like the log itself.
#include <string_view>

namespace eng {

class Component;

// `kind` is the format ("PNG", "WAV", "WebM"); `fallback` what happens instead ("nothing
// plays", "nothing is drawn", "the video ends"). Returns false when the file was reported
// before and nothing was written.
bool WarnDamagedFile(std::string_view kind, std::string_view file, std::string_view detail,
                     std::string_view fallback, const Component* context = nullptr);

}  // namespace eng
