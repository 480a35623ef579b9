#include "Engine/Backends/Web/WebVideoDevice.h"

#include <emscripten.h>

#include "Engine/Core/Log.h"
#include "Engine/Resources/DamagedFile.h"
#include "Engine/Video/VideoPlayer.h"

namespace {

// The page's video script (video.js) is there.
// clang-format off
EM_JS(int, riseeye_video_available, (), {
  return typeof window !== 'undefined' && window.riseeyeVideo ? 1 : 0;
});
EM_JS(int, riseeye_video_prepare, (const char* file), {
  return window.riseeyeVideo.prepare(UTF8ToString(file));
});
EM_JS(int, riseeye_video_status, (int token), {
  return window.riseeyeVideo.status(token);
});
// The reason a clip cannot be played, into `out` (`size` bytes, ended by a zero).
EM_JS(void, riseeye_video_error, (int token, char* out, int size), {
  stringToUTF8(window.riseeyeVideo.error(token) || 'it cannot be played', out, size);
});
EM_JS(void, riseeye_video_play, (int token, double from), {
  window.riseeyeVideo.play(token, from);
});
EM_JS(void, riseeye_video_stop, (int token), {
  window.riseeyeVideo.stop(token);
});
EM_JS(void, riseeye_video_close, (int token), {
  window.riseeyeVideo.close(token);
});
EM_JS(void, riseeye_video_suspend, (int hidden), {
  window.riseeyeVideo.suspend(hidden !== 0);
});
// The picture's serial (0: none) and its size into size[0], size[1].
EM_JS(double, riseeye_video_frame, (int token, double time, int* size), {
  var out = [0, 0];
  var serial = window.riseeyeVideo.frame(token, time, out);
  HEAP32[size >> 2] = out[0];
  HEAP32[(size >> 2) + 1] = out[1];
  return serial;
});
// `texture` is a name of emscripten's GL object table for the current context.
EM_JS(int, riseeye_video_upload, (int token, unsigned texture), {
  if (!GLctx || !GL.textures[texture]) return 0;
  return window.riseeyeVideo.upload(GLctx, GL.textures[texture], token) ? 1 : 0;
});
// clang-format on

// What riseeyeVideo.status says (1: the first picture is there, 3: another clip took the
// element, both done as far as a preparation goes).
constexpr int kLoading = 0, kFailed = 2;

}  // namespace

namespace eng {

bool WebVideoDevice::Available() {
  if (available_ < 0) {
    available_ = riseeye_video_available();
    if (!available_)
      Log::Warning("the page has no video element (video.js is not loaded); videos show nothing");
  }
  return available_ == 1;
}

WebVideoDevice::Clip* WebVideoDevice::Find(const VideoPlayer& player) {
  auto it = clips_.find(&player);
  return it == clips_.end() ? nullptr : &it->second;
}

bool WebVideoDevice::CheckFailed(const VideoPlayer& player, Clip& clip) {
  if (clip.failed || !clip.token) return clip.failed;
  if (riseeye_video_status(clip.token) != kFailed) return false;
  clip.failed = true;
  char why[512] = {};
  riseeye_video_error(clip.token, why, sizeof why);
  WarnDamagedFile("video ended", clip.file, "video", why, &player);
  return true;
}

void WebVideoDevice::Prepare(const VideoPlayer& player, const VideoClip& clip) {
  Close(player);
  Clip& entry = clips_[&player];
  entry.file = clip.file;
  entry.preparedAt = emscripten_get_now();
  // A clip made in code has no file: nothing to show, and nothing to report.
  if (clip.file.empty()) {
    entry.failed = true;
    return;
  }
  if (Available()) entry.token = riseeye_video_prepare(clip.file.c_str());
}

bool WebVideoDevice::PrepareDone(const VideoPlayer& player) {
  Clip* clip = Find(player);
  if (!clip || !clip->token || CheckFailed(player, *clip) || !waitsForPictures_) return true;
  const int status = riseeye_video_status(clip->token);
  if (status != kLoading) return true;
  return emscripten_get_now() - clip->preparedAt >= kLongestHold * 1000;
}

void WebVideoDevice::Play(const VideoPlayer& player, double fromSeconds) {
  Clip* clip = Find(player);
  if (clip && clip->token && !CheckFailed(player, *clip))
    riseeye_video_play(clip->token, fromSeconds);
}

void WebVideoDevice::Seek(const VideoPlayer& player, double seconds) { Play(player, seconds); }

void WebVideoDevice::Stop(const VideoPlayer& player) {
  if (Clip* clip = Find(player); clip && clip->token) riseeye_video_stop(clip->token);
}

void WebVideoDevice::Close(const VideoPlayer& player) {
  auto it = clips_.find(&player);
  if (it == clips_.end()) return;
  if (it->second.token) riseeye_video_close(it->second.token);
  clips_.erase(it);
}

void WebVideoDevice::SetSuspended(bool suspended) {
  if (available_ == 1) riseeye_video_suspend(suspended ? 1 : 0);
}

bool WebVideoDevice::CurrentFrame(const VideoPlayer& player, VideoFrameView* out) {
  Clip* clip = Find(player);
  if (!out || !clip || !clip->token || CheckFailed(player, *clip)) return false;
  int size[2] = {0, 0};
  const double serial = riseeye_video_frame(clip->token, player.time(), size);
  if (serial <= 0 || size[0] <= 0 || size[1] <= 0) return false;
  *out = {};
  out->width = size[0];
  out->height = size[1];
  out->serial = static_cast<uint64_t>(serial);
  out->deviceUploads = true;
  return true;
}

bool WebVideoDevice::UploadFrame(const VideoPlayer& player, unsigned texture) {
  Clip* clip = Find(player);
  return clip && clip->token && riseeye_video_upload(clip->token, texture) != 0;
}

bool WebVideoDevice::Broken(const VideoPlayer& player) {
  Clip* clip = Find(player);
  return clip && CheckFailed(player, *clip);
}

}  // namespace eng
