#pragma once
// What a platform supplies to the app session: the screen it lays out for, the
// frame's clock, its events, its devices (render, audio, video), the web page
// opener, storage flushing, keeping the screen on and recording clips. Everything else (resources, the store, the
// scene, restarts, the frame order, the draw list, hit testing) lives above the
// platforms, so every platform shares it.
//
// Every call has a harmless default, so a platform overrides only what it can
// serve: the base class itself is the headless platform's starting point.
#include <filesystem>
#include <string>

#include "Engine/Core/Screen.h"

namespace eng {

class AppSession;
struct DrawList;
class AudioDevice;
class VideoDevice;
class UrlOpener;

// Draws a frame's draw list (a GL renderer, or nothing at all headless).
class RenderDevice {
 public:
  virtual ~RenderDevice() = default;
  virtual void Render(const DrawList& list) {}
};

// Where a platform's clip of the screen stands: it cannot record at all, nothing is recorded,
// a recording runs, or a finished clip waits to be shared.
enum class ClipState { Unavailable, Idle, Recording, Ready };

class Platform {
 public:
  virtual ~Platform() = default;

  virtual ScreenInfo screen() const { return {}; }
  // Seconds since the previous frame as the platform measured them (clamped by
  // it).
  virtual double FrameDelta() { return 1.0 / 60; }
  // Hands what happened since the last frame to the session: pointer input at
  // points, keys, going to the background and back, a request to quit.
  virtual void PumpEvents(AppSession& session) {}

  // Whether the app may end when it asks to (a key binding, a button). A platform that
  // cannot close itself (a page) says why in `whyNot`; the app then stays on its last frame.
  virtual bool ClosesWhenAsked(std::string* whyNot) const { return true; }
  // A platform whose app may be ended at any moment with no teardown (a phone's browser
  // killing a tab): the session saves a changed store as soon as the pointers are idle,
  // rather than at the background or the teardown.
  virtual bool EndsWithoutTeardown() const { return false; }
  // No finger and no mouse button is down (a slider being dragged changes the store at
  // every step: it is saved once let go).
  virtual bool PointersIdle() const { return true; }

  // Null: the engine's recorded (silent) devices.
  virtual AudioDevice* audio() { return nullptr; }
  virtual VideoDevice* video() { return nullptr; }
  virtual RenderDevice* render() { return nullptr; }
  virtual UrlOpener* urlOpener() { return nullptr; }

  // Writes a picture of the frame `list` describes as a PNG (asked only of a platform with a
  // render device); false with a reason when it cannot.
  virtual bool WriteScreenshot(const DrawList& list, const std::filesystem::path& png,
                               std::string* error) {
    if (error) *error = "this platform draws no pictures";
    return false;
  }

  // A file of the persistent data folder was written (the store, the image
  // file): make it durable where the platform needs a step for that (a
  // browser's storage).
  virtual void FlushStorage() {}

  // The app is being watched rather than touched (a toy in use sits still in the hand for
  // long stretches): keep the screen on (true) until it lets the screen dim and lock again
  // (false). A platform that cannot does nothing.
  virtual void KeepScreenAwake(bool on) {}
  // Whether the person asked the system for less motion (the page's prefers-reduced-motion);
  // settings that calm the picture start on where it is so.
  virtual bool PrefersReducedMotion() const { return false; }
  // A short buzz of the phone, where the platform has one; nothing elsewhere.
  virtual void Vibrate(int milliseconds) {}

  // A clip of what the screen shows with all of the app's sound, for the person to keep or
  // send. StartClip begins one that ends by itself after `limitSeconds` (or when the platform
  // must end it: a hidden page), StopClip ends it; a platform that needs the person's gesture
  // to share offers the finished clip (Ready) until ShareClip hands it on. A platform that
  // cannot record stays Unavailable and does nothing.
  virtual ClipState clipState() const { return ClipState::Unavailable; }
  virtual void StartClip(double limitSeconds) {}
  virtual void StopClip() {}
  virtual void ShareClip() {}
  // The seconds recorded so far, or the finished clip's length.
  virtual double clipSeconds() const { return 0; }
};

// The platform the app runs on, installed once by the session (or a test); the
// engine's devices, the web page opener and storage flushing are reached
// through it. With none installed, a platform of defaults serves: silent
// devices, no opener, nothing to flush.
Platform& CurrentPlatform();
// Not owned; null goes back to the defaults.
void InstallPlatform(Platform* platform);

}  // namespace eng
