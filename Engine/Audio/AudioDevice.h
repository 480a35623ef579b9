#pragma once
// What a sound back end implements to make the audio channels audible (a mixer on the
// desktop, Web Audio in the browser). Calls are made per channel, identified by its
// AudioSource, which stays at one address until CloseChannel. The engine's own bookkeeping
// in AudioSource is the truth for positions and ends; a device only has to follow it.
//
// Every call does nothing unless a back end overrides it: the base class itself is the null
// device that the headless back end uses, and a back end can leave out what it cannot serve.
#include <cstdint>
#include <memory>
#include <vector>

#include "Engine/Resources/Resources.h"

namespace eng {

// The sample rates a sound file may have: a damaged header's 1 Hz or 4 GHz would make a
// resampler size its buffers absurdly, so a file outside these is refused before decoding.
inline constexpr uint32_t kLowestSampleRate = 8000;
inline constexpr uint32_t kHighestSampleRate = 192000;

class AudioSource;

// Decoded sound that belongs to no channel: a video's own sound track, which the video
// device decodes itself and hands over to be mixed in.
struct PcmTrack {
  static constexpr int kRate = 48000;
  static constexpr int kChannels = 2;
  std::vector<int16_t> samples;  // interleaved left, right
  double seconds() const { return static_cast<double>(samples.size()) / (kRate * kChannels); }
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // The channel's own clip (clip.file on disk), from the start.
  virtual void PlayClip(const AudioSource& channel, const AudioClip& clip, float volume,
                        bool loop) {}
  virtual void PauseClip(const AudioSource& channel) {}
  virtual void ResumeClip(const AudioSource& channel) {}
  virtual void StopClip(const AudioSource& channel) {}
  virtual void SeekClip(const AudioSource& channel, double seconds) {}
  virtual void SetClipLoop(const AudioSource& channel, bool loop) {}

  // Layers `clip` over whatever the channel plays, at volumeScale × the channel's volume.
  virtual void PlayOneShot(const AudioSource& channel, const AudioClip& clip, float volumeScale,
                           float channelVolume) {}
  // Scales the own clip and every one-shot of the channel, those playing included.
  virtual void SetChannelVolume(const AudioSource& channel, float volume) {}
  // Ends the own clip and every one-shot.
  virtual void StopChannel(const AudioSource& channel) {}
  // The channel goes away; nothing more will be asked about it.
  virtual void CloseChannel(const AudioSource& channel) {}

  // The app went to the background (true) or came back (false): every sound holds where it
  // is meanwhile, whatever its channel's own pause state.
  virtual void SetSuspended(bool suspended) {}

  // Decodes the clip ahead of its first play, where the device decodes at all, so that the
  // play waits for nothing (the session asks for every clip as the resources load it).
  virtual void PrepareClip(const AudioClip& clip) {}
  // While on (a script plays, a recording is made), a play whose clip is still decoding
  // waits for it, so that what is heard follows the frames exactly; while off (a person
  // plays), the frame goes on and the sound starts as soon as its clip is decoded.
  virtual void SetPlaysWaitForDecodes(bool wait) {}

  // A track for `owner` (one at a time: a new one replaces it), from `fromSeconds` on.
  virtual void PlayTrack(const void* owner, std::shared_ptr<const PcmTrack> track,
                         double fromSeconds) {}
  virtual void StopTrack(const void* owner) {}
};

// The device in use: the installed platform's, else the null device.
AudioDevice& CurrentAudioDevice();

}  // namespace eng
