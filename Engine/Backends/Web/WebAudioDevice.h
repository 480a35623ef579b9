#pragma once
// The page's sound device: the engine's audio channels on Web Audio.
//
// Each channel is a gain node (its volume) on the page's master node; the own clip plays
// straight into it, every one-shot through a gain node of its own (its scale), so a change of
// the channel's volume reaches one-shots already playing. Web Audio cannot pause or move a
// playing source, so a pause stops it and a resume or a seek starts a new one where the
// engine's AudioSource says the clip is: the engine's bookkeeping is the truth, the device
// only follows it. Loop changes reach the playing source as they are.
//
// Clips arrive through the page's media script (riseeyeMedia.bytes, with riseeyeMedia.lead
// seconds of encoder lead-in skipped, for loops too) and are decoded once and kept. A sound
// can start only when its clip is decoded and the audio context runs (a phone's browser
// starts it suspended until the first touch; a hidden page suspends it). A sound asked for
// before that waits and starts as soon as it can, where the engine's clock says it is by
// then: the own clip at the channel's position, a one-shot as far into it as it is late, and
// a one-shot more than kLateOneShot late not at all, so that a context that starts late
// never lets out a burst of sounds that belong to the past.
//
// Except the one-shots of the gesture that starts the context: a browser may take a second
// or more to start it after the first touch (the page's own frames run on meanwhile), and
// the sounds that touch asked for (the opening, a press) are the ones a child waits for. The
// one-shots asked for in the frames that take the first such gesture wait, however long, for
// the context and for their clips (the first touch may come before its sound is fetched), and
// play whole from their start once both are there (a later gesture's wait as any sound does:
// one gesture's sounds, never a burst of several). That holds too where the context already
// runs by the frame that takes the gesture, or ran before any gesture at all: the graph still
// names that gesture (UnlockingGesture).
//
// Video sound tracks (PlayTrack, StopTrack) are not served here: the page's video element
// plays its own sound.
//
// The browser's side (the audio context, its nodes, the unlock at the first touch, the clips)
// is behind WebAudioGraph, so these rules are plain C++ that the host's tests reach; the
// page's graph is App/Web/audio.js, reached by BrowserAudioGraph. Frame-loop thread only.
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine/Audio/AudioDevice.h"

namespace eng {

// What the device asks of the browser. Channels and voices are numbers the device chooses
// (channels) or the graph gives (voices, 0: none).
class WebAudioGraph {
 public:
  // Failed: the file does not decode (for good). Unreachable: it could not be fetched; the
  // next ask fetches it again.
  enum class Clip { Loading, Ready, Failed, Unreachable };
  virtual ~WebAudioGraph() = default;

  // Starts the clip's fetch and decode unless it is decoded or on its way (an unreachable
  // clip is fetched again).
  virtual void Prepare(const std::string& file) = 0;
  // Where the clip is; Loading for one never prepared.
  virtual Clip ClipState(const std::string& file) = 0;
  // Why the clip failed or was not fetched, in the browser's words (for the warning).
  virtual std::string ClipError(const std::string& file) = 0;
  // The audio context renders now.
  virtual bool Running() = 0;
  // While the context does not run yet: the number of the gesture (as the page counts them;
  // a touch's start and end are one) that tried to start it, when this frame is the one that
  // takes that gesture; once it runs, the number of the gesture that started it (or of the
  // page's first gesture, where it ran before any) in the frames that take that gesture.
  // 0 in every other frame, and while the app is in the background.
  virtual int UnlockingGesture() = 0;
  // A source of the decoded clip on `channel`, from `offset` seconds into the clip; `length`
  // is the engine's length of the clip, where a loop wraps. `scale` < 0: the channel's own
  // clip, straight into the channel's gain; else a one-shot through a gain of `scale`.
  virtual int Start(int channel, const std::string& file, double offset, double length, bool loop,
                    float scale) = 0;
  // The voice still sounds (it has not reached its end, nor been stopped).
  virtual bool Sounding(int voice) = 0;
  virtual void Stop(int voice) = 0;
  virtual void SetLoop(int voice, bool loop, double length) = 0;
  virtual void SetVolume(int channel, float volume) = 0;
  virtual void Close(int channel) = 0;
  // The app went to the background (true) or came back.
  virtual void Suspend(bool suspended) = 0;
};

class WebAudioDevice : public AudioDevice {
 public:
  // A one-shot that can start only this late (seconds of game time) still starts, as far into
  // its clip; later than that it is dropped.
  static constexpr double kLateOneShot = 0.25;

  explicit WebAudioDevice(std::unique_ptr<WebAudioGraph> graph);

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
  void SetSuspended(bool suspended) override;

  // The graph has news: a clip decoded or failed, or the context started running. Starts
  // what waited for it.
  void OnGraphChanged();

  // Sounds waiting for their clip or for the context, for the page's tests and tools.
  int Waiting() const;

 private:
  // What the device plays of a channel's own clip. Whether it should be sounding is the
  // engine's to say (AudioSource::isPlaying); the device holds a voice while it is.
  struct Own {
    std::string file;
    double length = 0;
    bool loop = false;
    int voice = 0;
  };
  struct OneShot {
    std::string file;
    double length = 0;
    float scale = 1;
    double startedAt = 0;  // game time of the play (for a whole one, of its start)
    int voice = 0;         // 0: waiting
    bool whole = false;    // asked for by the gesture that starts the context: never late
  };
  struct Channel {
    int id = 0;
    const AudioSource* source = nullptr;
    Own own;
    std::vector<OneShot> oneShots;
  };
  enum class Can { Now, Later, Never };

  Channel& ChannelOf(const AudioSource& source);
  Channel* Find(const AudioSource& source);
  // Whether a sound of the clip can start now, later (not decoded yet, the context not
  // running) or never (the clip failed: reported, once for the run or once a failed fetch).
  Can CanStart(const std::string& file, const AudioSource& source);
  // Gives the own clip a voice where the engine says the clip is, while the engine says it
  // plays and it can start (also when its voice ran out before the engine's clock said so);
  // ends the voice while the engine says it does not play.
  void SyncOwn(Channel& c);
  void StopOwn(Channel& c);
  // Starts a waiting one-shot as far into its clip as it is late, drops it when too late;
  // false once it is over (dropped, failed or ended by the engine's clock). A whole one
  // starts from its start whenever it can.
  bool StartOneShot(Channel& c, OneShot& shot);
  // Whether a one-shot asked for now is the context-starting gesture's.
  bool AskedByStartingGesture();

  // Files whose failed fetch was reported by this round of OnGraphChanged.
  std::set<std::string> reportedNow_;
  std::unique_ptr<WebAudioGraph> graph_;
  std::unordered_map<const AudioSource*, Channel> channels_;
  int nextChannel_ = 1;
  bool background_ = false;
  // The gesture whose one-shots wait whole (0: none yet, since the context last ran).
  int startingGesture_ = 0;
};

}  // namespace eng
