#pragma once
// An audio channel: its own clip with volume, loop, pause state and playback position, and
// any number of one-shot clips layered over it. Positions follow game time and are computed
// when read, so a channel that just plays costs nothing per frame.
//
// - Play() starts the own clip from the start, restarting it if it plays. A clip that does
//   not loop stops at its end; a looping one wraps.
// - PlayOneShot(clip, scale) layers a clip at scale × the channel's volume; it is not the
//   own clip, is not paused by Pause() and ends at its own end. Stop() ends the own clip and
//   every one-shot.
// - A channel that is disabled or hidden plays nothing (a warning says so); disabling a
//   playing channel stops it.
#include <vector>

#include "Engine/Audio/Playhead.h"
#include "Engine/Core/Component.h"
#include "Engine/Resources/Resources.h"

namespace eng {

class AudioSource : public ComponentOf<AudioSource> {
 public:
  AudioSource() = default;
  // A clone takes the settings (clip, volume, loop, play on awake), not what plays.
  AudioSource(const AudioSource& other);
  ~AudioSource() override;

  const AudioClipPtr& clip() const { return clip_; }
  // A different clip stops the own clip; the same resource again changes nothing.
  void SetClip(AudioClipPtr clip);
  float volume() const { return volume_; }
  // Clamped to 0..1.
  void SetVolume(float volume);
  bool loop() const { return loop_; }
  void SetLoop(bool loop);
  // Plays the own clip each time the channel becomes enabled in the scene.
  bool playOnAwake = false;

  void Play();
  void PlayOneShot(const AudioClipPtr& clip, float volumeScale = 1.0f);
  void Stop();
  void Pause();
  void UnPause();

  // The own clip is playing (not paused, not ended).
  bool isPlaying() const;
  bool isPaused() const;
  // Position of the own clip in seconds: inside the clip while it plays or is paused, 0 when
  // stopped.
  double time() const;
  // Moves the own clip, playing or paused, to 0..its length; outside that it stays.
  void SetTime(double seconds);
  // One-shots still sounding.
  int ActiveOneShots() const;

  void OnEnable() override;
  void OnDisable() override;

 private:
  enum class State { Stopped, Playing, Paused };
  struct OneShot {
    AudioClipPtr clip;
    double startedAt;
  };

  double Now() const { return GameTimeOf(*this); }
  double ClipLength() const { return clip_ ? clip_->length : 0; }
  bool OwnClipEnded(double now) const;
  // Turns an own clip that ran out since the last call into a stopped one.
  void SettleEnd();
  bool CanPlay(const char* operation) const;

  AudioClipPtr clip_;
  float volume_ = 1;
  bool loop_ = false;
  State state_ = State::Stopped;
  Playhead playhead_;
  std::vector<OneShot> oneShots_;
};

void RegisterAudioTypes();

}  // namespace eng
