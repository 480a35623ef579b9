#pragma once
// The desktop video device: the players' clips decoded with FFmpeg's libraries
// (libavformat, libavcodec, libswscale, libswresample).
//
// Opening, decoding and converting run on one worker thread of the device's own; the frame
// loop only takes pictures that are ready, so a video never holds it. A preparation is done
// once the first picture is decoded and the whole sound track with it (the clips are a few
// seconds long: a track is a few hundred kilobytes), converted to the mixer's 48 kHz 16-bit
// stereo; playing hands the track to the sound device, which mixes it in from the play on.
// The worker keeps a few pictures decoded ahead of the player's time, each shown from its
// own time stamp on.
//
// A file that cannot be opened or decoded is reported once and the player treats the clip
// as ended; nothing is drawn for it.
//
// Limits: calls from the frame loop's thread only. FFmpeg lives in the .cpp alone (and the
// decoder it runs, FfmpegDecoder.h), so that the platform that creates this device needs none
// of its headers.
#include <memory>

#include "Engine/Video/VideoDevice.h"

namespace eng {

class FfmpegVideoDevice : public VideoDevice {
 public:
  // Pictures decoded ahead of the player's time.
  static constexpr int kFramesAhead = 4;

  FfmpegVideoDevice();
  ~FfmpegVideoDevice() override;
  FfmpegVideoDevice(const FfmpegVideoDevice&) = delete;
  FfmpegVideoDevice& operator=(const FfmpegVideoDevice&) = delete;

  void Prepare(const VideoPlayer& player, const VideoClip& clip) override;
  bool PrepareDone(const VideoPlayer& player) override;
  void Play(const VideoPlayer& player, double fromSeconds) override;
  void Seek(const VideoPlayer& player, double seconds) override;
  void Stop(const VideoPlayer& player) override;
  void Close(const VideoPlayer& player) override;
  bool CurrentFrame(const VideoPlayer& player, VideoFrameView* out) override;
  bool Broken(const VideoPlayer& player) override;
  void SetFramesWaitForDecodes(bool wait) override { framesWait_ = wait; }

  // Pictures decoded so far, over all players (for the benchmark's cost per picture).
  long DecodedFrames() const;

  // For a render, where the picture due matters more than the frame's time: a preparation
  // is done only once the decoder is done (PrepareDone waits for it), and CurrentFrame waits
  // until the picture due by the player's time is decoded. Each wait ends after 20 s at most.
  void WaitForDecoding(bool wait) { waitForDecoding_ = wait; }

 private:
  struct Worker;
  std::unique_ptr<Worker> worker_;
  bool Waits() const { return waitForDecoding_ || framesWait_; }

  bool waitForDecoding_ = false;
  bool framesWait_ = false;  // a script's or a recording's frames
};

}  // namespace eng
