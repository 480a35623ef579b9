#pragma once
// A video player: takes a clip, prepares it in the background, plays it and stops. Its
// notifications ("prepared", "loop point reached") are raised by the media system at frame
// boundaries, in the order the work was started.
//
// - Prepare() finishes after prepareFrames() frames (the headless back end's stand-in for
//   decoding); Play() before that prepares if needed and plays as soon as it is ready.
// - The loop point is reached when the playback time reaches the clip's length, looping or
//   not: a looping clip goes on from the start, one that does not loop stops there.
// - Stop() stops and resets (prepared no more); the clip stays until it is cleared.
// - SetClip() replaces the clip, also one that is playing, and leaves the player idle; null
//   empties it.
#include <cstdint>
#include <functional>
#include <utility>

#include "Engine/Audio/Playhead.h"
#include "Engine/Core/Component.h"
#include "Engine/Resources/Resources.h"
#include "Engine/Video/Notification.h"

namespace eng {

class Camera;

class VideoPlayer : public ComponentOf<VideoPlayer> {
 public:
  using Handler = std::function<void(VideoPlayer&)>;

  VideoPlayer() = default;
  // A clone takes the settings (clip, looping, camera), neither the playback nor the
  // handlers added from code.
  VideoPlayer(const VideoPlayer& other);
  ~VideoPlayer() override;

  const VideoClipPtr& clip() const { return clip_; }
  void SetClip(VideoClipPtr clip);

  void Prepare();
  bool isPrepared() const { return phase_ == Phase::Prepared || phase_ == Phase::Playing; }
  void Play();
  void Stop();
  bool isPlaying() const { return phase_ == Phase::Playing; }
  // Seconds into the clip: 0 before playing, the clip's length after an end without loop.
  double time() const;

  bool isLooping = false;
  // Where the picture is drawn; the renderer of the back end reads it.
  Ref<Camera> targetCamera;

  int AddPrepareCompleted(Handler handler) { return prepareCompleted_.Add(std::move(handler)); }
  void RemovePrepareCompleted(int id) { prepareCompleted_.Remove(id); }
  int AddLoopPointReached(Handler handler) { return loopPointReached_.Add(std::move(handler)); }
  void RemoveLoopPointReached(int id) { loopPointReached_.Remove(id); }

  // Frames a preparation takes: this player's own count if set, else the process-wide
  // default (the app's --prepare-frames; 3 unless set). 0 finishes at the next media step.
  int prepareFrames() const;
  void SetPrepareFrames(int frames);
  static void SetDefaultPrepareFrames(int frames);
  static int DefaultPrepareFrames();

  void Awake() override;
  void OnDisable() override;

 private:
  friend class MediaSystem;
  enum class Phase { Idle, Preparing, Prepared, Playing };
  enum class Due { Nothing, Prepared, LoopPoint };

  double Now() const { return GameTimeOf(*this); }
  int64_t Frame() const;
  double ClipLength() const { return clip_ ? clip_->length : 0; }
  bool CanRun(const char* operation) const;
  void ResetPlayback();
  void BeginPreparation();
  void StartPlayback();
  void TraceOp(const char* op) const;

  // The media system's side: whether a notification is due at this frame boundary, and
  // raising it if the work it belongs to is still the player's current one.
  bool HasWork() const { return phase_ == Phase::Preparing || phase_ == Phase::Playing; }
  Due DueAt(int64_t frame, double now) const;
  void Complete(Due due, uint64_t order);
  void CompletePreparation(uint64_t order);
  void ReachLoopPoint(uint64_t order);

  VideoClipPtr clip_;
  Phase phase_ = Phase::Idle;
  bool playWhenPrepared_ = false;
  int prepareFrames_ = -1;  // below 0: the default
  int64_t readyFrame_ = 0;
  uint64_t workOrder_ = 0;  // 0: no work
  Playhead playhead_;
  Notification<VideoPlayer&> prepareCompleted_;
  Notification<VideoPlayer&> loopPointReached_;
};

void RegisterVideoTypes();

}  // namespace eng
