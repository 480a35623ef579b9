#pragma once
// What a video back end implements to decode and show the players' clips (a decoder on the
// desktop, a video element in the browser). Calls are made per player, which stays at one
// address until Close. The engine keeps the playback position itself from game time; a
// device follows it and says when a preparation has finished on its side.
//
// Every call does nothing unless a back end overrides it: the base class itself is the null
// device that the headless back end uses, where a preparation finishes after the player's
// frame count alone.
#include "Engine/Resources/Resources.h"
#include "Engine/Video/VideoFrame.h"

namespace eng {

class VideoPlayer;

class VideoDevice {
 public:
  virtual ~VideoDevice() = default;

  // Opens clip.file and decodes up to its first picture.
  virtual void Prepare(const VideoPlayer& player, const VideoClip& clip) {}
  // Asked once the player's preparation frames have passed; false holds it back a frame.
  virtual bool PrepareDone(const VideoPlayer& player) { return true; }
  virtual void Play(const VideoPlayer& player, double fromSeconds) {}
  // A looping clip passed its end and goes on from `seconds`.
  virtual void Seek(const VideoPlayer& player, double seconds) {}
  virtual void Stop(const VideoPlayer& player) {}
  // The player's clip is gone (cleared, replaced) or the player itself goes away.
  virtual void Close(const VideoPlayer& player) {}
  // The app went to the background (true) or came back (false): pictures and their sound
  // hold where they are meanwhile.
  virtual void SetSuspended(bool suspended) {}
  // While a script plays or a person's play is recorded (true), the frames wait for the
  // decoder where the headless frames say: a preparation asked once its player's frames have
  // passed is done on that frame, and a picture is the one due by the player's time. A
  // person's frames never wait (false).
  virtual void SetFramesWaitForDecodes(bool wait) {}

  // The picture for the player's current time (VideoPlayer::time()), for the renderer of a
  // Video draw item: false when there is none to show (not prepared, damaged, the null
  // device), and the item draws nothing. Asked on the frame loop's thread; it never waits
  // for decoding and gives the latest picture due by then.
  virtual bool CurrentFrame(const VideoPlayer& player, VideoFrameView* out) { return false; }
  // For a picture given with deviceUploads: writes it, at its own size, into `texture` (a GL
  // texture name of the renderer's current context, bound to TEXTURE_2D with its filtering
  // set). Asked only when the picture's serial changed; false when nothing was written.
  virtual bool UploadFrame(const VideoPlayer& player, unsigned texture) { return false; }
  // The clip turned out not to be decodable (the device has said so in the log): the player
  // treats it as ended, looping or not.
  virtual bool Broken(const VideoPlayer& player) { return false; }
};

// The device in use: the installed platform's, else the null device.
VideoDevice& CurrentVideoDevice();

}  // namespace eng
