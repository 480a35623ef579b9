#include "Engine/Backends/Ffmpeg/FfmpegVideoDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Backends/Ffmpeg/FfmpegDecoder.h"
#include "Engine/Resources/DamagedFile.h"
#include "Engine/Video/VideoPlayer.h"

namespace eng {

namespace {

// What the frame loop and the worker share about one player's clip. Fields above `decoder`
// are guarded by the worker's mutex; `decoder` is the worker's alone.
struct Stream {
  explicit Stream(std::string f) : file(std::move(f)) {}
  std::string file;
  bool opened = false;  // the first picture and the track are there
  bool failed = false;
  bool reported = false;
  std::string error;
  bool closed = false;
  bool ended = false;  // decoded to the end since the last seek
  bool played = false;
  uint64_t generation = 0;  // counts seeks; pictures of an older one are dropped
  bool seekPending = false;
  double seekTo = 0;
  std::deque<Picture> ahead;
  std::shared_ptr<const PcmTrack> track;
  Picture current;
  bool hasCurrent = false;
  uint64_t serial = 0;
  PictureDecoder decoder;
};

// Tells a waiting frame loop as the job's results are in, on every way out of the job.
class Worked {
 public:
  explicit Worked(std::condition_variable& cv) : cv_(cv) {}
  ~Worked() { cv_.notify_all(); }
  Worked(const Worked&) = delete;
  Worked& operator=(const Worked&) = delete;

 private:
  std::condition_variable& cv_;
};

constexpr auto kLongestWait = std::chrono::seconds(20);

}  // namespace

struct FfmpegVideoDevice::Worker {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable worked;  // after each job, for a frame loop that waits for one
  std::map<const VideoPlayer*, std::shared_ptr<Stream>> streams;
  bool quit = false;
  std::atomic<long> decoded{0};
  uint64_t nextSerial = 1;
  std::thread thread;

  std::shared_ptr<Stream> Find(const VideoPlayer& player) {
    auto it = streams.find(&player);
    return it == streams.end() ? nullptr : it->second;
  }

  std::shared_ptr<Stream> NextJob() {
    for (auto& [player, s] : streams) {
      if (s->failed) continue;
      if (!s->opened || s->seekPending || (!s->ended && s->ahead.size() < kFramesAhead)) return s;
    }
    return nullptr;
  }

  void Run() {
    std::unique_lock lock(mutex);
    while (!quit) {
      std::shared_ptr<Stream> s = NextJob();
      if (!s) {
        wake.wait(lock);
        continue;
      }
      const bool open = !s->opened;
      const bool seek = s->seekPending;
      const double seekTo = s->seekTo;
      const uint64_t generation = s->generation;
      s->seekPending = false;
      lock.unlock();
      // The work itself runs unlocked: the frame loop never waits for a decoder.
      std::string error;
      std::shared_ptr<const PcmTrack> track;
      if (open) {
        error = s->decoder.Open(s->file);
        if (error.empty()) track = DecodeSoundTrack(s->file, &error);
      } else if (seek) {
        error = s->decoder.SeekTo(seekTo);
      }
      Picture picture;
      const bool got = error.empty() && s->decoder.Next(&picture, &error);
      if (got) ++decoded;
      if (open && !got && error.empty()) error = "no picture in it";
      lock.lock();
      Worked done(worked);
      if (s->closed) {
        // Its decoder is freed here, not while the frame loop may wait for the lock.
        lock.unlock();
        s.reset();
        lock.lock();
        continue;
      }
      if (!error.empty()) {
        s->failed = true;
        s->error = error;
        continue;
      }
      if (open) {
        s->opened = true;
        s->track = std::move(track);
      }
      if (generation != s->generation) continue;
      if (got)
        s->ahead.push_back(std::move(picture));
      else
        s->ended = true;
    }
  }
};

FfmpegVideoDevice::FfmpegVideoDevice() : worker_(std::make_unique<Worker>()) {
  av_log_set_level(AV_LOG_FATAL);
  worker_->thread = std::thread([w = worker_.get()] { w->Run(); });
}

FfmpegVideoDevice::~FfmpegVideoDevice() {
  {
    std::lock_guard lock(worker_->mutex);
    worker_->quit = true;
  }
  worker_->wake.notify_all();
  worker_->thread.join();
}

namespace {
// The one warning for a damaged clip, written by the frame loop once the worker found it.
void ReportIfFailed(Stream& s, const VideoPlayer& player) {
  if (!s.failed || s.reported) return;
  s.reported = true;
  if (!s.file.empty()) WarnDamagedFile("video ended", s.file, "WebM video", s.error, &player);
}
}  // namespace

void FfmpegVideoDevice::Prepare(const VideoPlayer& player, const VideoClip& clip) {
  {
    std::lock_guard lock(worker_->mutex);
    auto stream = std::make_shared<Stream>(clip.file);
    // A clip made in code has no file: nothing to show, and nothing to report.
    if (clip.file.empty()) stream->failed = stream->reported = true;
    if (auto old = worker_->Find(player)) old->closed = true;
    worker_->streams[&player] = std::move(stream);
  }
  worker_->wake.notify_all();
}

bool FfmpegVideoDevice::PrepareDone(const VideoPlayer& player) {
  std::unique_lock lock(worker_->mutex);
  std::shared_ptr<Stream> s = worker_->Find(player);
  if (!s) return true;
  if (Waits())
    worker_->worked.wait_for(lock, kLongestWait, [&] { return s->opened || s->failed; });
  ReportIfFailed(*s, player);
  return s->opened || s->failed;
}

void FfmpegVideoDevice::Play(const VideoPlayer& player, double fromSeconds) {
  std::shared_ptr<const PcmTrack> track;
  {
    std::lock_guard lock(worker_->mutex);
    std::shared_ptr<Stream> s = worker_->Find(player);
    if (!s || s->failed) return;
    // A first play from the start finds its pictures decoded already.
    if (s->played || fromSeconds > 0) {
      ++s->generation;
      s->seekPending = true;
      s->seekTo = fromSeconds;
      s->ahead.clear();
      s->ended = false;
    }
    s->played = true;
    track = s->track;
  }
  worker_->wake.notify_all();
  if (track) CurrentAudioDevice().PlayTrack(&player, track, fromSeconds);
}

void FfmpegVideoDevice::Seek(const VideoPlayer& player, double seconds) { Play(player, seconds); }

void FfmpegVideoDevice::Stop(const VideoPlayer& player) { Close(player); }

void FfmpegVideoDevice::Close(const VideoPlayer& player) {
  std::shared_ptr<Stream> s;
  {
    std::lock_guard lock(worker_->mutex);
    auto it = worker_->streams.find(&player);
    if (it == worker_->streams.end()) return;
    s = std::move(it->second);
    s->closed = true;
    worker_->streams.erase(it);
  }
  CurrentAudioDevice().StopTrack(&player);
}

bool FfmpegVideoDevice::CurrentFrame(const VideoPlayer& player, VideoFrameView* out) {
  if (!out) return false;
  bool room = false;
  {
    std::unique_lock lock(worker_->mutex);
    std::shared_ptr<Stream> s = worker_->Find(player);
    if (!s) return false;
    // The newest picture due by now; the ones it passes are never shown. WebM keeps time
    // stamps in whole milliseconds, rounded: half of one is allowed for.
    const double now = player.time() + 0.0005;
    bool changed = false;
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    for (;;) {
      while (!s->ahead.empty() && s->ahead.front().pts <= now) {
        s->current = std::move(s->ahead.front());
        s->ahead.pop_front();
        changed = room = true;
      }
      // A picture past now in hand means the one due is known.
      const bool known = s->failed || (s->ended && !s->seekPending) || !s->ahead.empty();
      if (!Waits() || known) break;
      if (room) worker_->wake.notify_all();
      if (worker_->worked.wait_until(lock, deadline) == std::cv_status::timeout) break;
    }
    ReportIfFailed(*s, player);
    if (s->failed) return false;
    if (changed) {
      s->serial = worker_->nextSerial++;
      s->hasCurrent = true;
    }
    if (!s->hasCurrent) return false;
    *out = {s->current.rgba.data(), s->current.width, s->current.height, s->serial};
  }
  if (room) worker_->wake.notify_all();
  return true;
}

bool FfmpegVideoDevice::Broken(const VideoPlayer& player) {
  std::lock_guard lock(worker_->mutex);
  std::shared_ptr<Stream> s = worker_->Find(player);
  if (!s) return false;
  ReportIfFailed(*s, player);
  return s->failed;
}

long FfmpegVideoDevice::DecodedFrames() const { return worker_->decoded.load(); }

}  // namespace eng
