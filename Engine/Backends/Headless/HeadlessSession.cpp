#include "Engine/Backends/Headless/HeadlessSession.h"

#include "Engine/Core/Application.h"
#include "Engine/Scene/AssetsRoot.h"
#include "Engine/Scene/SceneLoader.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Video/MediaSystem.h"
#include "Engine/Video/VideoPlayer.h"

namespace eng {

HeadlessSession::~HeadlessSession() { Shutdown(); }

bool HeadlessSession::Start(const SessionOptions& options, std::string* error) {
  options_ = options;
  if (options_.fps <= 0) options_.fps = 60;
  std::string why;
  if (!resources_.Open(options_.resources, &why)) {
    if (error) *error = why + " (build the project to make the resources, or pass --resources DIR)";
    return false;
  }
  SetResources(&resources_);
  SetDataFolder(options_.dataDir.empty() ? DefaultDataFolder() : options_.dataDir);
  SetAssetsRoot(std::filesystem::absolute(options_.scene).parent_path().parent_path());
  VideoPlayer::SetDefaultPrepareFrames(options_.prepareFrames);
  return LoadScene(error);
}

bool HeadlessSession::LoadScene(std::string* error) {
  // A new start reads the store from disk, as the app does when it is launched again.
  prefs_ = std::make_unique<KeyValueStore>(DataPath("prefs.json"));
  prefs_->Load();
  SetPrefs(prefs_.get());
  scene_ = std::make_unique<Scene>(options_.seed);
  std::string why;
  if (!eng::LoadScene(*scene_, options_.scene, &why)) {
    if (error) *error = why;
    scene_.reset();
    return false;
  }
  // Background loads complete in the media step even in a scene without a video player.
  scene_->System<MediaSystem>();
  scene_->BeginPlay();
  return true;
}

void HeadlessSession::EndScene() {
  if (!scene_) return;
  scene_->Teardown();
  scene_.reset();
  if (prefs_) prefs_->Save();
}

bool HeadlessSession::Restart(std::string* error) {
  EndScene();
  return LoadScene(error);
}

void HeadlessSession::Shutdown() {
  EndScene();
  if (Prefs() == prefs_.get()) SetPrefs(nullptr);
  if (Resources() == &resources_) SetResources(nullptr);
}

void HeadlessSession::Frame() {
  if (scene_) scene_->Tick(frameSeconds());
}

}  // namespace eng
