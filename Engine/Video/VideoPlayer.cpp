#include "Engine/Video/VideoPlayer.h"

#include <string>
#include <utility>

#include "Engine/Audio/MediaEvents.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Scene.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/Core/TypeRegistry.h"
#include "Engine/Video/MediaSystem.h"
#include "Engine/Video/VideoDevice.h"

namespace eng {

namespace {
int g_defaultPrepareFrames = 3;

int CheckedFrameCount(const char* operation, int frames) {
  if (frames >= 0) return frames;
  Log::Warning(std::string(operation) + ": " + std::to_string(frames) +
               " frames is below 0, preparations finish at the next media step");
  return 0;
}
}  // namespace

void VideoPlayer::SetDefaultPrepareFrames(int frames) {
  g_defaultPrepareFrames = CheckedFrameCount("VideoPlayer.SetDefaultPrepareFrames", frames);
}

int VideoPlayer::DefaultPrepareFrames() { return g_defaultPrepareFrames; }

void VideoPlayer::SetPrepareFrames(int frames) {
  prepareFrames_ = CheckedFrameCount("VideoPlayer.SetPrepareFrames", frames);
}

int VideoPlayer::prepareFrames() const {
  return prepareFrames_ >= 0 ? prepareFrames_ : g_defaultPrepareFrames;
}

VideoPlayer::VideoPlayer(const VideoPlayer& other)
    : ComponentOf(other),
      isLooping(other.isLooping),
      targetCamera(other.targetCamera),
      clip_(other.clip_),
      prepareFrames_(other.prepareFrames_) {}

VideoPlayer::~VideoPlayer() { CurrentVideoDevice().Close(*this); }

int64_t VideoPlayer::Frame() const {
  const Scene* s = scene();
  return s ? s->clock().frame() : 0;
}

void VideoPlayer::TraceOp(const char* op) const {
  if (MediaTraced(*this))
    TraceMedia(*this, "video", {{"op", op}, {"clip", ProbeAsset(clip_.get())}});
}

bool VideoPlayer::CanRun(const char* operation) const {
  if (!clip_) {
    MediaWarning(*this, std::string(operation) + ": the player has no clip");
    return false;
  }
  if (isActiveAndEnabled()) return true;
  MediaWarning(*this, std::string(operation) +
                          ": the video player is disabled or hidden, "
                          "nothing plays");
  return false;
}

void VideoPlayer::ResetPlayback() {
  if (phase_ != Phase::Idle) CurrentVideoDevice().Stop(*this);
  phase_ = Phase::Idle;
  playWhenPrepared_ = false;
  workOrder_ = 0;
  playhead_.Reset();
}

void VideoPlayer::SetClip(VideoClipPtr clip) {
  ResetPlayback();
  if (clip_) CurrentVideoDevice().Close(*this);
  clip_ = std::move(clip);
  TraceOp("load");
}

void VideoPlayer::BeginPreparation() {
  phase_ = Phase::Preparing;
  readyFrame_ = Frame() + prepareFrames();
  workOrder_ = scene()->System<MediaSystem>().BeginWork(*this);
  CurrentVideoDevice().Prepare(*this, *clip_);
  TraceOp("prepare");
}

void VideoPlayer::StartPlayback() {
  phase_ = Phase::Playing;
  playhead_.Start(Now());
  workOrder_ = scene()->System<MediaSystem>().BeginWork(*this);
  CurrentVideoDevice().Play(*this, 0);
  TraceOp("play");
}

void VideoPlayer::Prepare() {
  if (!CanRun("VideoPlayer.Prepare")) return;
  if (phase_ == Phase::Idle) BeginPreparation();
}

void VideoPlayer::Play() {
  if (!CanRun("VideoPlayer.Play")) return;
  switch (phase_) {
    case Phase::Playing:
      return;
    case Phase::Prepared:
      StartPlayback();
      return;
    case Phase::Idle:
      BeginPreparation();
      break;
    case Phase::Preparing:
      break;
  }
  playWhenPrepared_ = true;
}

void VideoPlayer::Stop() {
  ResetPlayback();
  TraceOp("stop");
}

double VideoPlayer::time() const {
  const double now = Now();
  if (phase_ != Phase::Playing) return playhead_.Raw(now);
  const double length = ClipLength();
  return isLooping ? playhead_.Wrapped(now, length) : playhead_.Clamped(now, length);
}

VideoPlayer::Due VideoPlayer::DueAt(int64_t frame, double now) const {
  if (phase_ == Phase::Preparing && frame >= readyFrame_ && CurrentVideoDevice().PrepareDone(*this))
    return Due::Prepared;
  if (phase_ == Phase::Playing &&
      (playhead_.Reached(now, ClipLength()) || CurrentVideoDevice().Broken(*this)))
    return Due::LoopPoint;
  return Due::Nothing;
}

void VideoPlayer::Complete(Due due, uint64_t order) {
  // Work replaced since the notification fell due (a new clip, a stop) raises nothing.
  if (order != workOrder_) return;
  if (due == Due::Prepared)
    CompletePreparation(order);
  else if (due == Due::LoopPoint)
    ReachLoopPoint(order);
}

void VideoPlayer::CompletePreparation(uint64_t order) {
  if (phase_ != Phase::Preparing) return;
  phase_ = Phase::Prepared;
  const bool play = std::exchange(playWhenPrepared_, false);
  TraceOp("prepared");
  prepareCompleted_.Raise(*this);
  // A handler may have played, stopped, replaced or destroyed it already.
  if (play && IsAlive() && phase_ == Phase::Prepared && workOrder_ == order) StartPlayback();
}

void VideoPlayer::ReachLoopPoint(uint64_t order) {
  if (phase_ != Phase::Playing) return;
  const double now = Now();
  const double length = ClipLength();
  if (isLooping && length > 0 && !CurrentVideoDevice().Broken(*this)) {
    const double from = playhead_.Wrapped(now, length);
    playhead_.Seek(now, from);
    CurrentVideoDevice().Seek(*this, from);
  } else {
    // The last picture stays; the device reached that end too and needs no call.
    phase_ = Phase::Prepared;
    workOrder_ = 0;
    playhead_.Reset();
    playhead_.Seek(now, length);
  }
  TraceOp("end");
  loopPointReached_.Raise(*this);
}

void VideoPlayer::Awake() {
  if (Scene* s = scene()) s->System<MediaSystem>();
}

void VideoPlayer::OnDisable() {
  if (phase_ != Phase::Idle) Stop();
}

void RegisterVideoTypes() {
  TypeRegistrar<VideoPlayer>("VideoPlayer", [](TypeBuilder<VideoPlayer>& type) {
    type.Property("clip", &VideoPlayer::clip, &VideoPlayer::SetClip)
        .Field("isLooping", &VideoPlayer::isLooping)
        .Field("targetCamera", &VideoPlayer::targetCamera)
        .Property("enabled", &VideoPlayer::enabled, &VideoPlayer::SetEnabled)
        .Operation("Prepare", &VideoPlayer::Prepare)
        .Operation("Play", &VideoPlayer::Play)
        .Operation("Stop", &VideoPlayer::Stop);
  });
}

}  // namespace eng
