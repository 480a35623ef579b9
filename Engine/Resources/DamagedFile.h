#pragma once
// The one warning for a resource file that is there but cannot be decoded (a PNG, a WAV, a
// WebM), in the same form whichever device finds it, that of the renderer's pictures:
//
//   sound not played: /res/Audio/touch.wav: damaged WAV sound (<what the decoder said>)
//
// Each file is reported once for the run, however many times it is asked for, so a device
// may call this at every failed attempt. Frame-loop thread only, like the log itself.
#include <string>
#include <string_view>

namespace eng {

class Component;

// `outcome` says what happens instead ("sound not played", "video ended"); `what` names the
// kind of file ("WAV sound", "WebM video"). Returns false when the file was reported before
// and nothing was written.
bool WarnDamagedFile(std::string_view outcome, std::string_view file, std::string_view what,
                     std::string_view detail, const Component* context = nullptr);

// The `what` of a file of `kind` named by its extension: "WAV sound" for
// "/res/Audio/touch.wav", just "sound" for a file with no extension.
std::string KindOfFile(std::string_view file, std::string_view kind);

}  // namespace eng
