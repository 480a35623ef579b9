#pragma once
// The media step of the frame (FramePhase::Media): completes the background resource loads
// requested in earlier frames, then raises the video players' "prepared" and "loop point
// reached" notifications that have fallen due, in the order their work was started. Work
// started by a handler during the step is looked at from the next frame on.
//
// Audio channels need nothing here: their positions follow game time when read.
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "Engine/Core/Scene.h"
#include "Engine/Core/Routine.h"
#include "Engine/Resources/Resources.h"
#include "Engine/Video/VideoPlayer.h"

namespace eng {

class MediaSystem : public SceneSystem {
 public:
  explicit MediaSystem(Scene& scene) : scene_(scene) {}
  FramePhase phase() const override { return FramePhase::Media; }
  void Step() override;

  // A player starts a preparation or a playback: it is watched until it has no work left,
  // and the number returned places its notifications after those of earlier work.
  uint64_t BeginWork(VideoPlayer& player);
  int WatchedPlayers() const { return static_cast<int>(players_.size()); }

 private:
  struct DueWork {
    uint64_t order;
    Ref<VideoPlayer> player;
    VideoPlayer::Due due;
  };

  Scene& scene_;
  std::vector<Ref<VideoPlayer>> players_;
  std::vector<DueWork> due_;  // kept between frames so that steady frames allocate nothing
  uint64_t nextOrder_ = 1;
};

// Starts loading a resource in the background for the current scene: the request is done at
// the media step of a later frame, where a routine waiting with WaitForLoad (below) sees it
// in the frame after. Without a scene or a
// resource store the request comes back done and empty, with an error in the log.
std::shared_ptr<LoadRequest> LoadInBackground(std::string_view path, AssetKind kind);

// co_await WaitForLoad(request): resumes in the first frame in which the request is done
// (from the next frame on, like every condition). Use it rather than WaitUntil with a
// lambda that captures the request: GCC 12 destroys a lambda temporary of a co_await
// expression twice, so a captured shared request is released once too often.
class WaitForLoad : public WaitCondition {
 public:
  explicit WaitForLoad(std::shared_ptr<LoadRequest> request) : request_(std::move(request)) {}
  bool Ready() const override { return !request_ || request_->done; }
  bool await_ready() const noexcept { return false; }
  template <class P>
  void await_suspend(co::coroutine_handle<P> h) const {
    detail::Suspend(detail::StateOf(h), RoutineState::WaitKind::Condition, 0, this);
  }
  void await_resume() const noexcept {}

 private:
  std::shared_ptr<LoadRequest> request_;
};

// Registers AudioSource and VideoPlayer with the type registry.
void RegisterMediaTypes();

}  // namespace eng
