#pragma once
// The page's audio graph for WebAudioDevice: calls into App/Web/audio.js (window.riseeyeAudio),
// which the page loads before the app. Emscripten only.
#include <memory>
#include <string>

#include "Engine/Backends/Web/WebAudioDevice.h"

namespace eng {

// The page's sound device, told by the page when a clip is decoded or the context starts
// running; null with the reason in `error` when the page has no Web Audio (or no audio.js).
std::unique_ptr<WebAudioDevice> OpenBrowserAudio(std::string* error);

}  // namespace eng
