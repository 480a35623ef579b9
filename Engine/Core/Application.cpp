#include "Engine/Core/Application.h"

#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/WebAddress.h"
#include "Engine/Core/Utf8.h"
#include "Engine/Core/Platform.h"

namespace eng {

namespace {
int g_targetFrameRate = -1;
KeyValueStore* g_prefs = nullptr;
}  // namespace

namespace Application {
void SetTargetFrameRate(int fps) { g_targetFrameRate = fps; }
int targetFrameRate() { return g_targetFrameRate; }
void OpenURL(const std::string& url) {
  Trace::Emit("url", {{"url", url}});
  const std::string page(WebPageAddress(url));
  if (page.empty()) {
    Log::Warning("Refused to open " + PrintableUtf8(url) + ": only http and https addresses open");
    return;
  }
  UrlOpener* opener = CurrentPlatform().urlOpener();
  if (opener && !opener->Open(page)) Log::Warning("Could not open the web page " + PrintableUtf8(page));
}
void KeepScreenAwake(bool on) { CurrentPlatform().KeepScreenAwake(on); }
bool PrefersReducedMotion() { return CurrentPlatform().PrefersReducedMotion(); }
void Vibrate(int milliseconds) { CurrentPlatform().Vibrate(milliseconds); }
ClipState clipState() { return CurrentPlatform().clipState(); }
double clipSeconds() { return CurrentPlatform().clipSeconds(); }
void StartClip(double limitSeconds) {
  Trace::Emit("clip", {{"action", "start"}, {"limit", limitSeconds}});
  CurrentPlatform().StartClip(limitSeconds);
}
void StopClip() {
  Trace::Emit("clip", {{"action", "stop"}});
  CurrentPlatform().StopClip();
}
void ShareClip() {
  Trace::Emit("clip", {{"action", "share"}});
  CurrentPlatform().ShareClip();
}
}  // namespace Application

KeyValueStore* Prefs() { return g_prefs; }
void SetPrefs(KeyValueStore* store) { g_prefs = store; }

}  // namespace eng
