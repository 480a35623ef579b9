#pragma once
// The desktop sound device: the engine's audio channels on SDL2_mixer.
//
// The mixer runs at 48 kHz, 16-bit stereo, with buffers of 512 frames (10.7 ms), the format
// demanded exactly (SDL converts for the hardware), so a sound starts at most one buffer
// after its play call. Each engine channel gets one mixer channel for its own clip and one
// per one-shot; mixer channels are taken as needed.
//
// Clips are decoded once and kept for the run (keyed by file), on a thread of their own
// (ClipDecoder), ahead of their first play: PrepareClip asks for one, and the session asks
// for every clip as the resources load it. A play whose clip is still decoding never holds
// the frame up while a person plays: it moves to the front of the decoder's queue and starts
// once decoded (StartDecoded, each frame), a one-shot from its start unless the engine's clock
// says it is over, the own clip where the engine says it is by then. While a script plays
// (SetPlaysWaitForDecodes), the play waits for its clip instead, so what is heard follows the
// frames exactly. A file that cannot be decoded is reported once, at its first play, and
// plays nothing. Seeking plays a copy of the clip that starts at the new position (turned
// around for a looping clip, so that it still wraps to the start).
//
// Stepped, the same device mixes offline for a render: the mixer then runs only as far as the
// frame loop asks (MixTo) and hands over what it mixed, so a sound started between two
// requests starts exactly there, and the samples are the ones a listener of the window would
// hear, since the mixing is the same code.
//
// The mixer's callback thread asks for real-time scheduling (else the highest nice level the
// system grants) at its first callback, so that a busy machine does not make buffers late.
//
// Limits: one device at a time (the mixer is process-wide); calls from the frame loop's
// thread only. Depends on SDL2, SDL2_mixer and POSIX scheduling.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Backends/Sdl/ClipDecoder.h"

struct Mix_Chunk;

namespace eng {

class MixerAudioDevice : public AudioDevice {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kBufferFrames = 512;

  struct Setup {
    int bufferFrames = kBufferFrames;
    // Mixes only what MixTo asks for, into TakeMixed (SDL's audio driver, the disk driver
    // for a render, then writes only silence of its own while nothing is asked).
    bool stepped = false;
  };

  // Opens SDL's audio and the mixer; null with the reason in `error` when that fails.
  static std::unique_ptr<MixerAudioDevice> Open(std::string* error);
  static std::unique_ptr<MixerAudioDevice> Open(const Setup& setup, std::string* error);
  ~MixerAudioDevice() override;
  MixerAudioDevice(const MixerAudioDevice&) = delete;
  MixerAudioDevice& operator=(const MixerAudioDevice&) = delete;

  void PlayClip(const AudioSource& channel, const AudioClip& clip, float volume,
                bool loop) override;
  void PauseClip(const AudioSource& channel) override;
  void ResumeClip(const AudioSource& channel) override;
  void StopClip(const AudioSource& channel) override;
  void SeekClip(const AudioSource& channel, double seconds) override;
  void SetClipLoop(const AudioSource& channel, bool loop) override;
  void PlayOneShot(const AudioSource& channel, const AudioClip& clip, float volumeScale,
                   float channelVolume) override;
  void SetChannelVolume(const AudioSource& channel, float volume) override;
  void StopChannel(const AudioSource& channel) override;
  void CloseChannel(const AudioSource& channel) override;
  void PlayTrack(const void* owner, std::shared_ptr<const PcmTrack> track,
                 double fromSeconds) override;
  void StopTrack(const void* owner) override;
  void PrepareClip(const AudioClip& clip) override;
  void SetPlaysWaitForDecodes(bool wait) override { playsWait_ = wait; }

  // Takes what the decoder finished and starts the sounds that waited for it. Called once a
  // frame by the platform, and by every play.
  void StartDecoded();
  // Decodes the frame loop waited for (a play while a script plays) so far.
  int64_t DecodeWaits() const { return decodeWaits_; }
  // Sounds that started after their play, once their clip was decoded, so far.
  int64_t LateStarts() const { return lateStarts_; }
  // Clips asked for and not yet decoded.
  int DecodesOutstanding() const { return decoder_ ? decoder_->Outstanding() : 0; }

  // The app went to the background (true) or came back: everything holds where it is and
  // goes on from there; sounds paused by the engine stay paused.
  void SetSuspended(bool suspended) override;

  // Frames the mixer has mixed so far. A sound started now has its first frame at this
  // position of the output.
  int64_t MixedFrames() const { return mixed_.load(); }
  // Stepped: lets the mixer run on until it has mixed `frame` frames in all (whole buffers:
  // a multiple of the buffer size), without waiting.
  void MixTo(int64_t frame);
  // Stepped: waits until what MixTo asked for is mixed (20 s at most: false when the mixer
  // stopped), and moves the samples mixed since the last call to the end of `out`
  // (interleaved left, right).
  bool TakeMixed(std::vector<int16_t>& out);

  // Called at every start of a sound with its file ("" for a track) and the position of
  // its first frame in the output.
  std::function<void(const std::string& file, int64_t frame)> onStart;

 private:
  MixerAudioDevice() = default;

  // A mixer channel playing something of ours. `serial` tells whether the mixer channel still
  // plays it: any later start on that mixer channel changes the channel's serial.
  struct Voice {
    int channel = -1;
    uint64_t serial = 0;
  };
  struct OneShot {
    Voice voice;
    float scale = 1;
  };
  // What the own clip is playing from: the decoded clip, or a copy of it for a seek.
  struct Playing {
    Voice voice;
    Mix_Chunk* clip = nullptr;              // the decoded clip (owned by clips_)
    std::shared_ptr<const PcmTrack> track;  // keeps a track's samples alive
    Mix_Chunk* derived = nullptr;           // owned: a view or copy for a seek, or a track
    std::vector<uint8_t> copy;              // the turned-around samples of a looping seek
    std::string file;
    bool loop = false;
    bool paused = false;
  };
  // A one-shot asked for while its clip was still decoding.
  struct WaitingShot {
    std::string file;
    float scale = 1;
    double askedAt = 0;  // game time of the play
    double length = 0;
  };
  struct Channel {
    const AudioSource* source = nullptr;  // null for a video's track
    float volume = 1;
    Playing own;
    bool ownWaits = false;  // the own clip's play waits for its decode
    std::vector<OneShot> oneShots;
    std::vector<WaitingShot> waitingShots;
  };
  // A clip's decode: under way (no chunk, not failed), done (chunk) or failed.
  struct Decoded {
    Mix_Chunk* chunk = nullptr;
    bool done = false;
    std::string error;  // why it failed, until reported at its first play
    bool reported = false;
  };

  static void CountMixed(void* self, uint8_t* stream, int bytes);

  // The decoded clip; null when it failed (reported here, once) or, with `*later` set, when
  // it is still decoding and plays do not wait.
  Mix_Chunk* ClipChunk(const std::string& file, const AudioSource& channel, bool* later);
  // The decoded chunk of a finished decode; a failed one is reported the first time.
  Mix_Chunk* Usable(Decoded& decoded, const std::string& file, const AudioSource& channel);
  Channel& ChannelOf(const AudioSource& channel);
  void StartWaiting(Channel& c);
  // Starts `chunk` on a free mixer channel at `volume` (0..1), held at once when `paused`;
  // an invalid voice when no channel is free.
  Voice Start(Mix_Chunk* chunk, bool loop, float volume, const std::string& file, bool paused);
  bool Sounding(const Voice& voice) const;
  void Halt(Voice& voice);
  void HaltOwn(Playing& own);
  // Plays the own clip from `seconds` (0: the decoded clip itself).
  void StartOwn(Playing& own, double seconds, float volume);
  bool GrowChannels();

  // What the stepped mixer was asked for, and what it mixed since the last TakeMixed; the
  // mixer's thread appends, so a lock guards them. SDL's own calls are never made under it.
  struct Steps {
    std::mutex mutex;
    std::condition_variable reached;
    int64_t target = 0;
    std::vector<int16_t> samples;
  };

  std::atomic<int64_t> mixed_{0};
  std::unique_ptr<Steps> steps_;  // null unless stepped
  std::atomic<bool> raised_{false};  // the callback's thread has asked for its priority
  bool background_ = false;
  std::vector<uint64_t> serials_;  // per mixer channel
  std::unordered_map<const void*, Channel> channels_;
  std::map<std::string, Decoded, std::less<>> clips_;
  uint64_t nextSerial_ = 1;
  bool playsWait_ = true;
  int64_t decodeWaits_ = 0;
  int64_t lateStarts_ = 0;
  // Made once the mixer is open, and ended before it closes.
  std::unique_ptr<ClipDecoder> decoder_;
};

}  // namespace eng
