#pragma once
// The browser platform: a canvas with a WebGL 1 context that the shared GL renderer draws
// into, at the device's pixel ratio; the frame delta measured with the page's clock
// (clamped, see FrameClock); touches and the mouse as pointers at points (WebPointerInput);
// keys by name; a hidden page as the background; web pages opened in a new tab; the
// persistent data folder kept in the browser's storage (IndexedDB); and the screen kept on
// through the page's wake lock.
//
// A phone's browser may close or kill a hidden tab without running anything, and a hidden
// page gets no animation frames: so going to the background (the store saves) and writing
// the storage back happen in the `visibilitychange` and `pagehide` handlers themselves, not
// at the next frame. Storage is also written back after every save (FlushStorage), and a
// person's changes to the store (a slider moved, a toggle set) are saved by the session as
// soon as no finger is down, since a tab killed later would lose what the store held in
// memory only.
//
// A lost WebGL context draws nothing until the browser restores it; then a new renderer
// loads every picture again from its file.
//
// For screen readers and keyboards, the scene's named controls that a finger could press now
// are mirrored by the page (App/Web/mirror.js) as its own buttons, switches and sliders over
// their rectangles, and the live texts (the subtitle) in a polite live region: after each
// frame drawn, the page is told only when that list changed. A press on a mirrored control
// comes back as a press on its object (ControlDown / ControlUp, ControlSet for a slider); a
// release waits at least one frame after its press, as a finger's does.
//
// A clip of the canvas (the record control) is taken from each frame drawn before the
// controls off the record are drawn over it (OffRecord.h); its sound is all that the page's
// audio graph plays, a video's included.
//
// Videos play on the page's one video element (WebVideoDevice). Sound goes to Web Audio
// (WebAudioDevice, its page side App/Web/audio.js); a page with no Web Audio runs silent after
// one warning.
//
// Limitations: Emscripten only.
#include <memory>
#include <string>

#include "Engine/Backends/Gl/GlRenderer.h"
#include "Engine/Backends/Web/WebAudioDevice.h"
#include "Engine/Backends/Web/WebPointerInput.h"
#include "Engine/Backends/Web/WebVideoDevice.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Platform.h"
#include "Engine/Input/Accessible.h"
#include "Engine/Session/FrameClock.h"

namespace eng {

// Web pages in a new tab; refuses everything but http and https.
class WebUrlOpener : public UrlOpener {
 public:
  bool Open(const std::string& url) override;
};

class WebPlatform : public Platform {
 public:
  // `fontFiles`: the renderer's fonts, in the page's virtual file system.
  explicit WebPlatform(std::vector<std::string> fontFiles, std::string canvas = "#canvas");
  ~WebPlatform() override;
  WebPlatform(const WebPlatform&) = delete;
  WebPlatform& operator=(const WebPlatform&) = delete;

  // Makes the WebGL context and listens to the page; false with a message when the browser
  // gives no WebGL.
  bool Open(std::string* error);
  // The session that hidden-page handlers act on at once (not owned; null: none).
  void Attach(AppSession* session) { session_ = session; }

  ScreenInfo screen() const override { return screen_; }
  double FrameDelta() override;
  void PumpEvents(AppSession& session) override;
  RenderDevice* render() override { return &device_; }
  AudioDevice* audio() override { return audio_.get(); }
  VideoDevice* video() override { return &video_; }
  UrlOpener* urlOpener() override { return &opener_; }
  // A page cannot close itself.
  bool ClosesWhenAsked(std::string* whyNot) const override;
  // A phone's browser may end a tab with no word: a changed store is saved once let go.
  bool EndsWithoutTeardown() const override { return true; }
  bool PointersIdle() const override { return !pointers_.anyDown(); }
  bool WriteScreenshot(const DrawList& list, const std::filesystem::path& png,
                       std::string* error) override;
  void FlushStorage() override;
  // The page's screen wake lock (WebWakeLock.cpp).
  void KeepScreenAwake(bool on) override;
  // The page's prefers-reduced-motion, and navigator.vibrate where the browser has it.
  bool PrefersReducedMotion() const override;
  void Vibrate(int milliseconds) override;
  // Clips of the canvas with the page's sound (App/Web/recorder.js); stopped by the page
  // itself when it is hidden.
  ClipState clipState() const override;
  double clipSeconds() const override;
  void StartClip(double limitSeconds) override;
  void StopClip() override;
  void ShareClip() override;

  int64_t framesDrawn() const { return device_.frames; }
  int contextRestores() const { return restores_; }

  // Called by the page's handlers.
  void OnHidden(bool hidden);
  void OnContextLost();
  void OnContextRestored();
  void OnKey(bool down, const std::string& key);
  // A mirrored control (by the id the page was given) goes down, comes up, or is set.
  void OnControl(int id, int action, float value);
  WebPointerInput& pointers() { return pointers_; }
  WebVideoDevice& videoDevice() { return video_; }
  const std::string& canvas() const { return canvas_; }

 private:
  struct CanvasDevice : RenderDevice {
    void Render(const DrawList& list) override;
    WebPlatform* platform = nullptr;
    int64_t frames = 0;
  };
  bool MakeContext(std::string* error);
  void UpdateScreen();
  void UpdateMirror(const DrawList& list);

  std::vector<std::string> fontFiles_;
  std::string canvas_;
  int context_ = 0;
  bool contextLost_ = false;
  int restores_ = 0;
  std::unique_ptr<GlRenderer> renderer_;
  CanvasDevice device_;
  WebVideoDevice video_;
  WebUrlOpener opener_;
  std::unique_ptr<WebAudioDevice> audio_;  // null: silent
  FrameClock clock_;
  WebPointerInput pointers_;
  std::vector<PlatformEvent> keys_;  // keys and mirrored controls, in the order they came
  AccessibleMirror mirror_;
  float cssScale_ = 1;  // canvas pixels per CSS pixel
  bool controlHeld_ = false;
  ScreenInfo screen_;
  AppSession* session_ = nullptr;
  bool listening_ = false;
};

}  // namespace eng
