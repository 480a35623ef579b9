#include "Engine/Session/AppSession.h"

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"
#include "Engine/Input/KeyBinding.h"
#include "Engine/Drawing/DrawListBuilder.h"
#include "Engine/Drawing/Snapshot.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "Engine/Session/EngineTypes.h"
#include "Engine/Session/TraceSampler.h"
#include "Engine/Session/InputRecorder.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Storage/AtomicFile.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/UI/Controls.h"
#include "Engine/Input/EventSystem.h"
#include "Engine/Video/MediaSystem.h"
#include "Engine/Video/VideoDevice.h"
#include "Engine/Video/VideoPlayer.h"

namespace eng {

AppSession::~AppSession() { Shutdown(); }

bool AppSession::Start(const SessionOptions& options, Platform& platform, std::string* error) {
  RegisterEngineTypes();
  // A request to close left from before this session is not this session's.
  TakeAppQuitRequest();
  options_ = options;
  if (options_.fps <= 0) options_.fps = 60;
  platform_ = &platform;
  InstallPlatform(platform_);
  started_ = true;
  std::string why;
  if (!resources_.Open(options_.resources, &why)) {
    if (error) *error = why + " (build the project to make the resources, or pass --resources DIR)";
    return false;
  }
  resources_.SetTraceLoads(options_.traceLoads);
  // Every clip is decoded as it is loaded (the scene's as the scene loads), ahead of its play.
  resources_.SetLoadListener([](const Asset& asset, AssetKind kind) {
    if (kind == AssetKind::Audio) CurrentAudioDevice().PrepareClip(static_cast<const AudioClip&>(asset));
  });
  SetMediaWaits();
  SetResources(&resources_);
  SetDataFolder(options_.dataDir.empty() ? DefaultDataFolder() : options_.dataDir);
  RemoveStaleTemporaryFiles(DataFolder());
  std::error_code ec;
  SetAssetsRoot(std::filesystem::absolute(options_.scene, ec).parent_path().parent_path());
  VideoPlayer::SetDefaultPrepareFrames(options_.prepareFrames);
  return LoadScene(error);
}

bool AppSession::LoadScene(std::string* error) {
  // A new start reads the store from disk, as the app does when it is launched
  // again.
  prefs_ = std::make_unique<KeyValueStore>(DataPath("prefs.json"));
  prefs_->Load();
  SetPrefs(prefs_.get());
  scene_ = std::make_unique<Scene>(options_.seed);
  scene_->SetScreen(screen());
  std::string why;
  if (!eng::LoadScene(*scene_, options_.scene, &why)) {
    if (error) *error = why;
    scene_.reset();
    return false;
  }
  // Background loads complete in the media step even in a scene without a video
  // player.
  scene_->System<MediaSystem>();
  scene_->BeginPlay();
  StartTraceSamples(*scene_);
  return true;
}

void AppSession::EndScene() {
  if (!scene_) return;
  scene_->Teardown();
  scene_.reset();
  if (prefs_) prefs_->Save();
}

bool AppSession::Restart(std::string* error) {
  EndScene();
  return LoadScene(error);
}

void AppSession::Shutdown() {
  if (!started_) return;
  EndScene();
  if (Prefs() == prefs_.get()) SetPrefs(nullptr);
  if (Resources() == &resources_) SetResources(nullptr);
  if (&CurrentPlatform() == platform_) InstallPlatform(nullptr);
  started_ = false;
}

void AppSession::AttachScript(ScriptRunner* script) {
  script_ = script;
  SetMediaWaits();
}

void AppSession::AttachRecorder(InputRecorder* recorder) {
  recorder_ = recorder;
  SetMediaWaits();
}

void AppSession::SetMediaWaits() {
  if (!platform_) return;
  CurrentAudioDevice().SetPlaysWaitForDecodes(script_ || recorder_);
  CurrentVideoDevice().SetFramesWaitForDecodes(script_ || recorder_);
}

ScreenInfo AppSession::screen() const { return platform_ ? platform_->screen() : ScreenInfo{}; }

void AppSession::Step(double dt) {
  if (!started_) return;
  if (recorder_) recorder_->BeginFrame();
  SaveChangesWhenIdle();
  platform_->PumpEvents(*this);
  TakeAppQuit();
  if (recorder_) {
    DeliverRecordedInput();
    dt = fixedStep();
  }
  if (script_) {
    if (!script_->BeforeFrame()) return;  // the script ended or failed: no more frames
    dt = fixedStep();
  }
  if (background_ || !scene_) return;
  scene_->SetScreen(screen());
  scene_->Tick(dt);
  Render();
}

void AppSession::TakeAppQuit() {
  if (!TakeAppQuitRequest()) return;
  std::string whyNot;
  if (platform_->ClosesWhenAsked(&whyNot))
    RequestQuit();
  else
    Log::Info("the app asked to close; " + whyNot);
}

// A script's store is its own (and its trace the headless one): only a person's changes are
// saved early.
void AppSession::SaveChangesWhenIdle() {
  if (script_ || !prefs_ || !prefs_->dirty() || !platform_->EndsWithoutTeardown()) return;
  if (platform_->PointersIdle()) prefs_->Save();
}

void AppSession::Deliver(const PlatformEvent& event) {
  if (event.kind == PlatformEvent::None) return;
  if (!recorder_) {
    Apply(event);
    return;
  }
  // A move that follows a move of the same pointer still waiting replaces it: the pointer is
  // where it went last.
  if (event.kind == PlatformEvent::PointerMove && !waitingInput_.empty() &&
      waitingInput_.back().kind == PlatformEvent::PointerMove &&
      waitingInput_.back().pointer == event.pointer) {
    waitingInput_.back() = event;
    return;
  }
  waitingInput_.push_back(event);
}

// Everything up to and including the first input that takes a frame, in the order it came.
void AppSession::DeliverRecordedInput() {
  while (!waitingInput_.empty()) {
    const PlatformEvent event = waitingInput_.front();
    waitingInput_.pop_front();
    recorder_->Record(event);
    Apply(event);
    if (InputRecorder::TakesAFrame(event)) break;
  }
}

void AppSession::Apply(const PlatformEvent& event) {
  Scene* scene = scene_.get();
  switch (event.kind) {
    case PlatformEvent::PointerDown:
      if (scene) scene->System<EventSystem>().PointerDownAt(event.x, event.y, event.pointer);
      break;
    case PlatformEvent::PointerMove:
      if (scene) scene->System<EventSystem>().PointerMoveAt(event.x, event.y, event.pointer);
      break;
    case PlatformEvent::PointerUp:
      if (scene) scene->System<EventSystem>().PointerUpAt(event.x, event.y, event.pointer);
      break;
    case PlatformEvent::KeyDown:
      if (scene) scene->System<KeyboardSystem>().KeyDown(event.key);
      break;
    case PlatformEvent::KeyUp:
      if (scene) scene->System<KeyboardSystem>().KeyUp(event.key);
      break;
    case PlatformEvent::ControlDown:
      if (scene && Alive(event.target)) scene->System<EventSystem>().PointerDown(event.target.get());
      break;
    case PlatformEvent::ControlUp:
      if (scene) scene->System<EventSystem>().PointerUp();
      break;
    case PlatformEvent::ControlSet:
      if (scene && Alive(event.target)) {
        if (auto* slider = event.target->GetComponent<Slider>())
          scene->System<EventSystem>().DragSlider(slider, event.value);
      }
      break;
    case PlatformEvent::Background: SetBackground(true); break;
    case PlatformEvent::Foreground: SetBackground(false); break;
    case PlatformEvent::Quit: RequestQuit(); break;
    case PlatformEvent::None: break;
  }
}

// Only a platform that draws pays for the draw list.
void AppSession::Render() {
  RenderDevice* device = platform_->render();
  if (!device || !scene_) return;
  BuildDrawList(*scene_, drawList_);
  device->Render(drawList_);
}

const DrawList& AppSession::BuildDrawListNow() {
  if (scene_) {
    scene_->SetScreen(screen());
    BuildDrawList(*scene_, drawList_);
  } else {
    drawList_ = DrawList{};
  }
  return drawList_;
}

bool AppSession::Snapshot(const std::filesystem::path& file, std::string* error) {
  const DrawList& list = BuildDrawListNow();
  if (file.extension() != ".png") return WriteSnapshot(list, file, error);
  std::filesystem::path json = file;
  json.replace_extension(".json");
  if (!WriteSnapshot(list, json, error)) return false;
  // Only a platform that draws has a picture to write.
  std::string why;
  if (platform_->render() && !platform_->WriteScreenshot(list, file, &why)) {
    if (error) *error = "could not write the picture " + file.string() + ": " + why;
    return false;
  }
  return true;
}

void AppSession::SetBackground(bool background) {
  if (background == background_) return;
  background_ = background;
  Trace::Emit("app", {{"state", background ? "background" : "foreground"}});
  CurrentAudioDevice().SetSuspended(background);
  CurrentVideoDevice().SetSuspended(background);
  // A phone may end the app in the background without a word: keep every
  // setting now.
  if (background && prefs_) prefs_->Save();
}

}  // namespace eng
