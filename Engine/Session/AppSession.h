#pragma once
// The app session: what every platform shares. It opens the resources and the
// store in the data folder, loads the scene and starts it, restarts it, tears
// it down with a save, and advances by one entry point, Step(dt), that a
// desktop loop and a browser's animation-frame callback both call. The platform
// it is given is installed once for the whole session.
//
// One Step: the platform's events; then, while a script plays, the script's
// commands up to its next frame (game time then advances by exactly 1/fps a
// frame, whatever the platform measured); the scene's frame; the draw list to
// the platform's render device.
//
// In the background (a minimised window, a hidden page) the clock stops (no
// frames run), sound and video hold where they are, and the store saves at
// once, since a phone may end the app there without any teardown. On a platform
// that may end it at any moment (a page), a person's changes to the store are
// saved at the start of the first step with no pointer down.
//
// The app's own request to close (AppControl::Quit) is taken once a step, after
// the platform's events: the run then ends after that step, unless the platform
// cannot close (a page, which says so once a request).
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Core/Scene.h"
#include "Engine/Render/DrawList.h"
#include "Engine/Resources/Resources.h"
#include "Engine/Core/Platform.h"
#include "Engine/Session/PlatformEvent.h"
#include "Engine/Storage/KeyValueStore.h"

namespace eng {

class InputRecorder;
class ScriptRunner;

struct SessionOptions {
  std::filesystem::path scene;
  std::filesystem::path resources;
  std::filesystem::path dataDir;  // empty: the user's data folder for the app
  uint64_t seed = 1;
  int fps = 60;           // the fixed step of scripted runs and of the headless clock
  int prepareFrames = 3;  // headless video preparation, in frames
  bool traceLoads = false;

  // Where a person plays on a device that says when a video's first picture is there (a
  // window, a page), a video's preparation takes no frames of its own, so its picture comes
  // within two frames of the play. A script or a recording keeps the headless count, so its
  // trace is the headless one.
  void SetPlayedByAPerson(bool person) {
    if (person) prepareFrames = 0;
  }
};

class AppSession {
 public:
  AppSession() = default;
  ~AppSession();
  AppSession(const AppSession&) = delete;
  AppSession& operator=(const AppSession&) = delete;

  // Installs `platform` (kept until Shutdown), opens the resources and the
  // store, loads the scene and starts it. False with a message when something
  // is missing or damaged.
  bool Start(const SessionOptions& options, Platform& platform, std::string* error);
  // Tears the scene down (its "when torn down" calls run, the store saves) and
  // loads it again against the same data folder: an app restart.
  bool Restart(std::string* error);
  // Tears down and saves; no frame runs afterwards.
  void Shutdown();

  // One frame of `dt` seconds (the fixed step while a script plays).
  void Step(double dt);
  double fixedStep() const { return 1.0 / options_.fps; }

  // Going to the background and back; repeated calls with the same state do
  // nothing.
  void SetBackground(bool background);
  bool inBackground() const { return background_; }

  // A platform (or a script's end) asks the app to stop; its loop ends after
  // this Step.
  void RequestQuit() { quitRequested_ = true; }
  bool quitRequested() const { return quitRequested_; }

  // While attached, the script's commands run at the start of each Step. Not
  // owned.
  void AttachScript(ScriptRunner* script);
  ScriptRunner* script() const { return script_; }

  // What the platform saw, delivered to the scene (pointers to the event system, keys to
  // the keyboard system) or to the session (the background, quitting).
  void Deliver(const PlatformEvent& event);
  // While attached, what is delivered is recorded as a script, game time advances by
  // exactly 1/fps a frame, and at most one input reaches the scene a frame (moves of one
  // pointer in a row keep only the last), so the script plays back to the same trace. Not
  // owned.
  void AttachRecorder(InputRecorder* recorder);
  InputRecorder* recorder() const { return recorder_; }

  Scene* scene() { return scene_.get(); }
  KeyValueStore* prefs() { return prefs_.get(); }
  ResourceStore& resources() { return resources_; }
  Platform* platform() { return platform_; }
  const SessionOptions& options() const { return options_; }
  // The screen the scene is laid out for: the platform's.
  ScreenInfo screen() const;
  // The draw list of the scene as it stands now (built afresh).
  const DrawList& BuildDrawListNow();
  // Writes the draw list as JSON to `file`, or, for a ".png" file, the platform's picture
  // there and the JSON beside it ("shot.png" and "shot.json"). Headless writes the JSON only.
  bool Snapshot(const std::filesystem::path& file, std::string* error);

 private:
  bool LoadScene(std::string* error);
  void EndScene();
  void Render();
  void TakeAppQuit();
  void SaveChangesWhenIdle();
  void Apply(const PlatformEvent& event);
  void DeliverRecordedInput();
  // Frames of a script or a recording wait for the media they play; a person's never do.
  void SetMediaWaits();

  SessionOptions options_;
  Platform* platform_ = nullptr;
  ResourceStore resources_;
  std::unique_ptr<KeyValueStore> prefs_;
  std::unique_ptr<Scene> scene_;
  ScriptRunner* script_ = nullptr;
  InputRecorder* recorder_ = nullptr;
  std::deque<PlatformEvent> waitingInput_;  // while recording: input for the next frames
  DrawList drawList_;
  bool background_ = false;
  bool quitRequested_ = false;
  bool started_ = false;
};

}  // namespace eng
