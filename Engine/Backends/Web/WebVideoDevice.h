#pragma once
// The page's video device: every clip plays on the page's one inline video element
// (App/Web/video.js, riseeyeVideo), its bytes fetched through riseeyeMedia.bytes and played
// from a Blob, with its own sound track. The GL renderer takes each new picture straight
// from the element into its texture (UploadFrame: texImage2D of the element through
// emscripten's GL object table), so no picture is read back into the program.
//
// - A preparation is done once the element shows the clip's first picture, or when the clip
//   cannot be played; after kLongestHold seconds it is let go anyway (a phone's browser may
//   load nothing before the play), and the pictures follow as they come.
// - The app keeps the position from game time; the element follows it and is sought only
//   when it drifts past a small bound (video.js).
// - An element error is reported once, naming the file, and the player treats the clip as
//   ended. A hidden page pauses the element; back, it goes on.
//
// With waitsForPictures off (scripted runs, whose trace must be the headless one) a
// preparation is done when the player's frames have passed, whatever the element has.
//
// Limitations: one element serves the player that prepared last; another player's clip
// shows nothing meanwhile. Without the page's video script every clip runs as on the null
// device, after one warning. Emscripten only.
#include <string>
#include <unordered_map>

#include "Engine/Video/VideoDevice.h"

namespace eng {

class WebVideoDevice : public VideoDevice {
 public:
  static constexpr double kLongestHold = 4.0;

  void SetWaitsForPictures(bool on) { waitsForPictures_ = on; }

  void Prepare(const VideoPlayer& player, const VideoClip& clip) override;
  bool PrepareDone(const VideoPlayer& player) override;
  void Play(const VideoPlayer& player, double fromSeconds) override;
  void Seek(const VideoPlayer& player, double seconds) override;
  void Stop(const VideoPlayer& player) override;
  void Close(const VideoPlayer& player) override;
  void SetSuspended(bool suspended) override;
  bool CurrentFrame(const VideoPlayer& player, VideoFrameView* out) override;
  bool UploadFrame(const VideoPlayer& player, unsigned texture) override;
  bool Broken(const VideoPlayer& player) override;

 private:
  struct Clip {
    std::string file;
    int token = 0;          // the element's name for it; 0: nothing on the element
    double preparedAt = 0;  // the page's clock, ms
    bool failed = false;
  };
  Clip* Find(const VideoPlayer& player);
  // True when the clip cannot be played; says so once.
  bool CheckFailed(const VideoPlayer& player, Clip& clip);
  bool Available();

  std::unordered_map<const VideoPlayer*, Clip> clips_;
  bool waitsForPictures_ = true;
  int available_ = -1;  // -1: not asked yet
};

}  // namespace eng
