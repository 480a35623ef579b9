#pragma once
// The headless back end: a deterministic clock (a fixed frame delta), recorded sound and
// video (the engine's own bookkeeping, no device), and the scene run frame by frame for
// scripts and tests.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "Engine/Core/Scene.h"
#include "Engine/Resources/Resources.h"
#include "Engine/Storage/KeyValueStore.h"

namespace eng {

struct SessionOptions {
  std::filesystem::path scene;
  std::filesystem::path resources;
  std::filesystem::path dataDir;  // empty: the user's data folder for the app
  uint64_t seed = 1;
  int fps = 60;
  int prepareFrames = 3;
};

class HeadlessSession {
 public:
  HeadlessSession() = default;
  ~HeadlessSession();
  HeadlessSession(const HeadlessSession&) = delete;
  HeadlessSession& operator=(const HeadlessSession&) = delete;

  // Opens the resources and the store, loads the scene and starts it.
  bool Start(const SessionOptions& options, std::string* error);
  // Tears the scene down (its "when torn down" calls run, the store saves) and loads it
  // again against the same data folder: an app restart.
  bool Restart(std::string* error);
  // Tears down and saves; the session can not run frames afterwards.
  void Shutdown();

  void Frame();
  double frameSeconds() const { return 1.0 / options_.fps; }
  Scene* scene() { return scene_.get(); }
  KeyValueStore* prefs() { return prefs_.get(); }
  ResourceStore& resources() { return resources_; }

 private:
  bool LoadScene(std::string* error);
  void EndScene();

  SessionOptions options_;
  ResourceStore resources_;
  std::unique_ptr<KeyValueStore> prefs_;
  std::unique_ptr<Scene> scene_;
};

}  // namespace eng
