#pragma once
// App-wide services that outlive a scene: the target frame rate, opening a web page, keeping
// the screen on, the system's motion preference, a buzz, clips of the screen, and the persistent key-value store. The app (or a test) plugs in the real
// implementations.
#include <string>

#include "Engine/Core/Platform.h"

namespace eng {

class KeyValueStore;

// Hands a URL to the system's browser. Implementations never pass it through a shell.
class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  virtual bool Open(const std::string& url) = 0;
};

namespace Application {
void SetTargetFrameRate(int fps);
int targetFrameRate();
// Records the request in the trace and hands the URL to the platform's opener, if it has one.
void OpenURL(const std::string& url);
// Asks the platform to keep the screen on, or lets it dim again.
void KeepScreenAwake(bool on);
// The platform's answers (Platform.h): the system's ask for less motion, a short buzz.
bool PrefersReducedMotion();
void Vibrate(int milliseconds);
// The platform's clip of the screen (Platform.h); each request is recorded in the trace.
ClipState clipState();
double clipSeconds();
void StartClip(double limitSeconds);
void StopClip();
void ShareClip();
}  // namespace Application

// The store of the user's preferences; null when none is plugged in.
KeyValueStore* Prefs();
void SetPrefs(KeyValueStore* store);

}  // namespace eng
