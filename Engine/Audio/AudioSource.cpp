#include "Engine/Audio/AudioSource.h"

#include <cmath>
#include <sstream>
#include <string>
#include <string_view>

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Audio/MediaEvents.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Trace.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/Core/TypeRegistry.h"

namespace eng {

namespace {
// Each load of a resource makes a new clip object, so a clip is recognised by its path.
bool SameResource(const AudioClipPtr& a, const AudioClipPtr& b) {
  if (a == b) return true;
  return a && b && !a->path.empty() && a->path == b->path;
}

bool OneShotEnded(const AudioClip& clip, double startedAt, double now) {
  return TimeHasPassed(now, startedAt, clip.length);
}

void TraceChange(const AudioSource& source, const char* op, nlohmann::json value) {
  if (MediaTraced(source)) TraceMedia(source, "audio", {{"op", op}, {"value", std::move(value)}});
}

void TraceStart(const AudioSource& source, const AudioClip& clip, const char* mode, float volume) {
  if (!MediaTraced(source)) return;
  nlohmann::json fields = {
      {"clip", ProbeAsset(&clip)}, {"mode", mode}, {"volume", TraceVolume(volume)}};
  // Where the sound ends, for tools that draw it: its length, and whether the own clip loops.
  if (Trace::Options().soundLengths) {
    fields["length"] = clip.length;
    if (std::string_view(mode) == "play") fields["loop"] = source.loop();
  }
  TraceMedia(source, "sound", std::move(fields));
}

std::string Seconds(double s) {
  std::ostringstream out;
  out << s << " s";
  return out.str();
}
}  // namespace

AudioSource::AudioSource(const AudioSource& other)
    : ComponentOf(other),
      playOnAwake(other.playOnAwake),
      clip_(other.clip_),
      volume_(other.volume_),
      loop_(other.loop_) {}

AudioSource::~AudioSource() { CurrentAudioDevice().CloseChannel(*this); }

bool AudioSource::OwnClipEnded(double now) const {
  return state_ == State::Playing && !loop_ && playhead_.Reached(now, ClipLength());
}

void AudioSource::SettleEnd() {
  if (!OwnClipEnded(Now())) return;
  state_ = State::Stopped;
  playhead_.Reset();
}

bool AudioSource::CanPlay(const char* operation) const {
  if (isActiveAndEnabled()) return true;
  MediaWarning(*this, std::string(operation) +
                          ": the audio channel is disabled or hidden, "
                          "nothing plays");
  return false;
}

void AudioSource::SetClip(AudioClipPtr clip) {
  if (SameResource(clip, clip_)) return;
  SettleEnd();
  if (state_ != State::Stopped) {
    state_ = State::Stopped;
    playhead_.Reset();
    CurrentAudioDevice().StopClip(*this);
  }
  clip_ = std::move(clip);
  if (MediaTraced(*this)) TraceChange(*this, "clip", ProbeAsset(clip_.get()));
}

void AudioSource::SetVolume(float volume) {
  if (std::isnan(volume)) {
    MediaWarning(*this, "AudioSource.SetVolume: not a number, the volume stays");
    return;
  }
  volume_ = volume < 0 ? 0 : volume > 1 ? 1 : volume;
  CurrentAudioDevice().SetChannelVolume(*this, volume_);
  TraceChange(*this, "volume", TraceVolume(volume_));
}

void AudioSource::SetLoop(bool loop) {
  SettleEnd();
  if (state_ != State::Stopped && loop != loop_) {
    // Keep the position the listener hears: inside the clip, whichever way it now ends.
    const double now = Now();
    const double length = ClipLength();
    playhead_.Seek(now, loop_ ? playhead_.Wrapped(now, length) : playhead_.Clamped(now, length));
  }
  loop_ = loop;
  CurrentAudioDevice().SetClipLoop(*this, loop_);
  TraceChange(*this, "loop", loop_);
}

void AudioSource::Play() {
  if (!clip_) {
    MediaWarning(*this, "AudioSource.Play: the channel has no clip");
    return;
  }
  if (!CanPlay("AudioSource.Play")) return;
  state_ = State::Playing;
  playhead_.Start(Now());
  CurrentAudioDevice().PlayClip(*this, *clip_, volume_, loop_);
  TraceStart(*this, *clip_, "play", volume_);
}

void AudioSource::PlayOneShot(const AudioClipPtr& clip, float volumeScale) {
  if (!clip) {
    MediaWarning(*this, "AudioSource.PlayOneShot: no clip given");
    return;
  }
  if (!CanPlay("AudioSource.PlayOneShot")) return;
  float scale = volumeScale;
  if (!(scale >= 0)) {
    MediaWarning(*this, "AudioSource.PlayOneShot: the volume scale is below 0, plays silent");
    scale = 0;
  }
  const double now = Now();
  // Ended one-shots make room, so a channel that keeps playing short sounds keeps its list
  // (and its memory) small.
  std::erase_if(oneShots_,
                [now](const OneShot& s) { return OneShotEnded(*s.clip, s.startedAt, now); });
  oneShots_.push_back({clip, now});
  CurrentAudioDevice().PlayOneShot(*this, *clip, scale, volume_);
  TraceStart(*this, *clip, "oneshot", scale * volume_);
}

void AudioSource::Stop() {
  state_ = State::Stopped;
  playhead_.Reset();
  oneShots_.clear();
  CurrentAudioDevice().StopChannel(*this);
  TraceChange(*this, "stop", nullptr);
}

void AudioSource::Pause() {
  SettleEnd();
  if (state_ == State::Playing) {
    playhead_.Hold(Now());
    state_ = State::Paused;
    CurrentAudioDevice().PauseClip(*this);
  }
  TraceChange(*this, "pause", nullptr);
}

void AudioSource::UnPause() {
  if (state_ == State::Paused) {
    playhead_.Resume(Now());
    state_ = State::Playing;
    CurrentAudioDevice().ResumeClip(*this);
  }
  TraceChange(*this, "unpause", nullptr);
}

bool AudioSource::isPlaying() const { return state_ == State::Playing && !OwnClipEnded(Now()); }

bool AudioSource::isPaused() const { return state_ == State::Paused; }

double AudioSource::time() const {
  const double now = Now();
  if (state_ == State::Stopped || OwnClipEnded(now)) return 0;
  const double length = ClipLength();
  return loop_ ? playhead_.Wrapped(now, length) : playhead_.Clamped(now, length);
}

void AudioSource::SetTime(double seconds) {
  SettleEnd();
  if (state_ == State::Stopped) {
    MediaWarning(*this, "AudioSource.SetTime: the channel is not playing, nothing to seek");
    return;
  }
  const double length = ClipLength();
  if (!(seconds >= 0 && seconds <= length)) {
    MediaWarning(*this, "AudioSource.SetTime: " + Seconds(seconds) + " is outside the clip (0 to " +
                            Seconds(length) + "), the position stays");
    return;
  }
  playhead_.Seek(Now(), seconds);
  CurrentAudioDevice().SeekClip(*this, seconds);
  TraceChange(*this, "seek", seconds);
}

int AudioSource::ActiveOneShots() const {
  const double now = Now();
  int count = 0;
  for (const OneShot& s : oneShots_)
    if (!OneShotEnded(*s.clip, s.startedAt, now)) ++count;
  return count;
}

void AudioSource::OnEnable() {
  if (playOnAwake && clip_) Play();
}

void AudioSource::OnDisable() {
  if (isPlaying() || isPaused() || ActiveOneShots() > 0) Stop();
}

void RegisterAudioTypes() {
  TypeRegistrar<AudioSource>("AudioSource", [](TypeBuilder<AudioSource>& type) {
    type.Property("clip", &AudioSource::clip, &AudioSource::SetClip)
        .Property("volume", &AudioSource::volume, &AudioSource::SetVolume)
        .Property("loop", &AudioSource::loop, &AudioSource::SetLoop)
        .Field("playOnAwake", &AudioSource::playOnAwake)
        .Property("enabled", &AudioSource::enabled, &AudioSource::SetEnabled)
        .Operation("Play", &AudioSource::Play)
        .Operation("Stop", &AudioSource::Stop)
        .Operation("Pause", &AudioSource::Pause)
        .Operation("UnPause", &AudioSource::UnPause)
        .Operation("SetVolume", &AudioSource::SetVolume)
        .Operation("SetLoop", &AudioSource::SetLoop)
        .Operation("SetTime", &AudioSource::SetTime);
  });
}

}  // namespace eng
