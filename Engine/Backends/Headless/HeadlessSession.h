#pragma once
// The headless back end: a deterministic platform (a fixed frame delta, the
// engine's recorded sound and video with no device, no drawing, a screen size
// of its own choosing) and a session run on it frame by frame, for scripts and
// tests.
#include <algorithm>
#include <string>

#include "Engine/Session/AppSession.h"
#include "Engine/Core/Platform.h"
#include "Engine/Core/Time.h"

namespace eng {

class HeadlessPlatform : public Platform {
 public:
  explicit HeadlessPlatform(ScreenInfo screen = {}, int fps = 60) : screen_(screen), fps_(fps) {}
  ScreenInfo screen() const override { return screen_; }
  void SetScreen(const ScreenInfo& screen) { screen_ = screen; }
  double FrameDelta() override { return 1.0 / fps_; }
  void SetFps(int fps) { fps_ = fps; }
  // The system's ask for less motion, as a test sets it; buzzes are counted, not felt.
  bool PrefersReducedMotion() const override { return reducedMotion_; }
  void SetPrefersReducedMotion(bool on) { reducedMotion_ = on; }
  void Vibrate(int) override { ++vibrations_; }
  int vibrations() const { return vibrations_; }

  // Clips are there only where a test asks for them (a headless run has no picture to
  // record): then a clip runs on the game's unscaled clock up to its limit, and a share hands
  // it on at once, counted.
  void SetRecordsClips(bool on) { clips_ = on ? ClipState::Idle : ClipState::Unavailable; }
  ClipState clipState() const override {
    return clips_ == ClipState::Recording && clipLimit_ > 0 && Elapsed() >= clipLimit_ - 1e-6
               ? ClipState::Ready
               : clips_;
  }
  double clipSeconds() const override {
    return clips_ == ClipState::Recording ? std::min(Elapsed(), clipLimit_) : clipSeconds_;
  }
  void StartClip(double limitSeconds) override {
    const ClipState state = clipState();
    if (state == ClipState::Unavailable || state == ClipState::Recording) return;
    clips_ = ClipState::Recording;
    clipStart_ = Time::unscaledTime();
    clipLimit_ = limitSeconds > 0 ? limitSeconds : 1e9;
  }
  void StopClip() override {
    if (clipState() != ClipState::Recording) return;
    clipSeconds_ = Elapsed();
    clips_ = ClipState::Ready;
  }
  void ShareClip() override {
    if (clipState() != ClipState::Ready) return;
    clips_ = ClipState::Idle;
    ++shares_;
  }
  int shares() const { return shares_; }

 private:
  ScreenInfo screen_;
  int fps_;
  bool reducedMotion_ = false;
  int vibrations_ = 0;
  ClipState clips_ = ClipState::Unavailable;
  double Elapsed() const { return Time::unscaledTime() - clipStart_; }
  double clipStart_ = 0, clipSeconds_ = 0, clipLimit_ = 0;
  int shares_ = 0;
};

// A session on its own headless platform: what the headless app and the tests
// run.
class HeadlessSession : public AppSession {
 public:
  HeadlessSession() = default;
  // Before the platform goes: teardown still reaches the devices through it.
  ~HeadlessSession() { Shutdown(); }

  bool Start(const SessionOptions& options, std::string* error) {
    platform_.SetFps(options.fps > 0 ? options.fps : 60);
    return AppSession::Start(options, platform_, error);
  }
  // One frame at the fixed step.
  void Frame() { Step(fixedStep()); }
  double frameSeconds() const { return fixedStep(); }
  HeadlessPlatform& headlessPlatform() { return platform_; }

 private:
  HeadlessPlatform platform_;
};

}  // namespace eng
