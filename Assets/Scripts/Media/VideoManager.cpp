#include "Assets/Scripts/Media/VideoManager.h"

#include "Engine/Core/Log.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/Core/TypeRegistry.h"

namespace {
constexpr const char* kStoppedName = "none";
// Long enough to land in a later frame, so the operation sees the stop completed.
constexpr double kAfterStopDelay = 0.0001;
}  // namespace

void VideoManager::Awake() {
  instance = this;
  videoPlayer = GetComponent<eng::VideoPlayer>();
  eng::VideoPlayer* player = videoPlayer.get();
  if (!player) return;
  // Through a Ref: the notifications must find nothing once the service is gone.
  const eng::Ref<VideoManager> self(this);
  prepareHandlerId_ = player->AddPrepareCompleted([self](eng::VideoPlayer& vp) {
    if (VideoManager* service = self.get()) service->OnVideoPrepared(vp);
  });
  endHandlerId_ = player->AddLoopPointReached([self](eng::VideoPlayer& vp) {
    if (VideoManager* service = self.get()) service->OnVideoEnd(vp);
  });
}

void VideoManager::Start() {
  if (eng::VideoPlayer* player = videoPlayer.get()) player->targetCamera = eng::Camera::main();
}

void VideoManager::OnDestroy() {
  eng::VideoPlayer* player = videoPlayer.get();
  if (!player) return;
  player->RemovePrepareCompleted(prepareHandlerId_);
  player->RemoveLoopPointReached(endHandlerId_);
}

void VideoManager::PreloadVideo(const std::string& name, bool canPlay) {
  curName = name;
  preloadedVideoClip = LoadVideoClip("Video/" + name);
  if (!preloadedVideoClip) return;
  if (eng::VideoPlayer* player = videoPlayer.get()) {
    player->SetClip(preloadedVideoClip);
    player->Prepare();
  }
  canPlayVideo = canPlay;
}

void VideoManager::OnVideoPrepared(eng::VideoPlayer&) {
  if (!canPlayVideo) return;
  PlayPreloadedVideo();
  eng::Log::Info("Video is preloaded and ready to play.", this);
}

void VideoManager::PlayPreloadedVideo() {
  eng::VideoPlayer* player = videoPlayer.get();
  if (!player || player->isPlaying() || curName == kStoppedName || !preloadedVideoClip) return;
  if (player->isPrepared()) {
    player->Play();
  } else {
    // Asked for before its preparation finished: prepare again, this time to play when ready.
    PreloadVideo(curName, true);
    eng::Log::Error("Video is not prepared or preloaded.", this);
  }
  BlockInputForVideo(true);
}

void VideoManager::PlayVideo2(const std::string& name) { PreloadVideo(name, true); }

// After a stop the first request only prepares its video; later ones play.
void VideoManager::PlayFreeVideo(const std::string& name) {
  PreloadVideo(name, count != 1);
  count = count == 4 ? 2 : count + 1;
}

// The delayed "SetWhite" call that went with this names no operation of the service, so it
// could only ever log a dropped call; it is not scheduled.
void VideoManager::NextVideo() { PreloadVideo(RandomScene1, true); }

void VideoManager::Skip() { StopVideo(); }

void VideoManager::StopVideo() {
  if (!EventName.empty()) Invoke(EventName, kAfterStopDelay);
  if (eng::VideoPlayer* player = videoPlayer.get()) {
    player->Stop();
    player->SetClip(nullptr);
  }
  curName = kStoppedName;
  count = 1;
  BlockInputForVideo(false);
}

void VideoManager::OnVideoEnd(eng::VideoPlayer&) { StopVideo(); }

eng::Routine VideoManager::waitToPlay(float time) {
  co_await eng::Wait(time);
  PlayPreloadedVideo();
}

void VideoManager::EndVideo() { StopVideo(); }

eng::VideoClipPtr VideoManager::LoadVideoClip(const std::string& path) {
  eng::ResourceStore* store = eng::Resources();
  return store ? store->LoadVideo(path) : nullptr;
}

// While a video is up only the skip control, under its own canvas, takes touches.
void VideoManager::BlockInputForVideo(bool blocked) {
  if (eng::GameObject* skip = SkioImage.get()) skip->SetActive(blocked);
  if (eng::GraphicRaycaster* ui = graphicRaycaster.get()) ui->SetEnabled(!blocked);
  if (eng::Physics2DRaycaster* colliders = physics2DRaycaster.get())
    colliders->SetEnabled(!blocked);
}

RISEEYE_REGISTER(VideoManager) {
  type.Instance(&VideoManager::instance)
      .Field("videoPlayer", &VideoManager::videoPlayer)
      .Field("RandomScene1", &VideoManager::RandomScene1)
      .Field("count", &VideoManager::count)
      .Field("SkioImage", &VideoManager::SkioImage)
      .Field("preloadedVideoClip", &VideoManager::preloadedVideoClip)
      .Field("canPlayVideo", &VideoManager::canPlayVideo)
      .Field("curName", &VideoManager::curName)
      .Field("EventName", &VideoManager::EventName)
      .Field("graphicRaycaster", &VideoManager::graphicRaycaster)
      .Field("physics2DRaycaster", &VideoManager::physics2DRaycaster)
      .Operation("PreloadVideo", &VideoManager::PreloadVideo)
      .Operation("PlayPreloadedVideo", &VideoManager::PlayPreloadedVideo)
      .Operation("PlayVideo2", &VideoManager::PlayVideo2)
      .Operation("PlayFreeVideo", &VideoManager::PlayFreeVideo)
      .Operation("NextVideo", &VideoManager::NextVideo)
      .Operation("Skip", &VideoManager::Skip)
      .Operation("StopVideo", &VideoManager::StopVideo);
}
