#include "Engine/Backends/Ffmpeg/FfmpegVideoDevice.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Resources/DamagedFile.h"
#include "Engine/Video/VideoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace eng {

namespace {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct Picture {
  double pts = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// One open file and its decoders: touched by the worker alone.
class Decoder {
 public:
  ~Decoder() {
    sws_freeContext(sws_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&video_);
    avformat_close_input(&format_);
  }

  // "" when the file is open and has a picture stream.
  std::string Open(const std::string& file) {
    int r = avformat_open_input(&format_, file.c_str(), nullptr, nullptr);
    if (r < 0) return AvError(r);
    if ((r = avformat_find_stream_info(format_, nullptr)) < 0) return AvError(r);
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return "no picture stream";
    for (unsigned i = 0; i < format_->nb_streams; ++i)
      if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
    video_ = avcodec_alloc_context3(codec);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!video_ || !packet_ || !frame_) return "out of memory";
    AVStream* s = format_->streams[stream_];
    if ((r = avcodec_parameters_to_context(video_, s->codecpar)) < 0) return AvError(r);
    video_->thread_count = 1;
    if ((r = avcodec_open2(video_, codec, nullptr)) < 0) return AvError(r);
    timeBase_ = av_q2d(s->time_base);
    // A muxer may shift every stream to keep the sound's first time stamp at 0 or above
    // (Opus starts before its first sample): the first picture is the clip's time 0.
    start_ = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
    const AVRational rate = av_guess_frame_rate(format_, s, nullptr);
    frameSeconds_ = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
    return {};
  }

  // The next picture; false at the end, or on failure with `error` set.
  bool Next(Picture* out, std::string* error) {
    for (;;) {
      int r = avcodec_receive_frame(video_, frame_);
      if (r == 0) return Convert(out, error);
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) return Fail(error, r);
      if (flushed_) return false;
      r = av_read_frame(format_, packet_);
      if (r == AVERROR_EOF) {
        flushed_ = true;
        avcodec_send_packet(video_, nullptr);
        continue;
      }
      if (r < 0) return Fail(error, r);
      if (packet_->stream_index == stream_) r = avcodec_send_packet(video_, packet_);
      av_packet_unref(packet_);
      if (r < 0 && r != AVERROR(EAGAIN)) return Fail(error, r);
    }
  }

  std::string SeekTo(double seconds) {
    const auto ts = start_ + static_cast<int64_t>(seconds / timeBase_);
    const int r = av_seek_frame(format_, stream_, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0) return AvError(r);
    avcodec_flush_buffers(video_);
    flushed_ = false;
    lastPts_ = -1;
    return {};
  }

 private:
  bool Fail(std::string* error, int code) {
    *error = AvError(code);
    return false;
  }

  bool Convert(Picture* out, std::string* error) {
    const int w = frame_->width, h = frame_->height;
    sws_ = sws_getCachedContext(sws_, w, h, static_cast<AVPixelFormat>(frame_->format), w, h,
                                AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_ || w <= 0 || h <= 0) {
      *error = "cannot convert its pictures";
      av_frame_unref(frame_);
      return false;
    }
    out->width = w;
    out->height = h;
    out->rgba.resize(static_cast<size_t>(w) * h * 4);
    // The converter writes rows in whole blocks of pixels: where a row has no room for the
    // block that holds its last pixels it leaves them unwritten, and where the row is only a
    // little short it writes the whole block past the row's end anyway (past the buffer, on
    // the last row). A picture whose width is not a multiple of the block is converted into
    // padded rows and copied out without the padding.
    constexpr int kBlock = FfmpegVideoDevice::kConverterBlock;
    const int padded = (w + kBlock - 1) / kBlock * kBlock;
    uint8_t* into = out->rgba.data();
    if (padded != w) {
      rows_.resize(static_cast<size_t>(padded) * h * 4);
      into = rows_.data();
    }
    uint8_t* planes[1] = {into};
    const int strides[1] = {padded * 4};
    sws_scale(sws_, frame_->data, frame_->linesize, 0, h, planes, strides);
    if (padded != w) {
      for (int y = 0; y < h; ++y)
        std::memcpy(out->rgba.data() + static_cast<size_t>(y) * w * 4,
                    rows_.data() + static_cast<size_t>(y) * padded * 4, static_cast<size_t>(w) * 4);
    }
    const int64_t ts = frame_->best_effort_timestamp;
    // A picture without a time stamp follows the one before.
    out->pts = ts != AV_NOPTS_VALUE ? (ts - start_) * timeBase_
               : lastPts_ < 0       ? 0
                                    : lastPts_ + frameSeconds_;
    lastPts_ = out->pts;
    av_frame_unref(frame_);
    return true;
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  std::vector<uint8_t> rows_;  // rows padded for the converter
  int stream_ = -1;
  double timeBase_ = 1.0 / 1000;
  int64_t start_ = 0;  // time stamp of the first picture
  double frameSeconds_ = 1.0 / 30;
  double lastPts_ = -1;
  bool flushed_ = false;
};

// The whole sound track of a file, in the mixer's format; null when it has none. "" in
// `error` unless it could not be decoded.
std::shared_ptr<const PcmTrack> DecodeTrack(const std::string& file, std::string* error) {
  AVFormatContext* format = nullptr;
  AVCodecContext* audio = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  auto track = std::make_shared<PcmTrack>();
  bool any = false;
  auto done = [&](std::string why) {
    *error = std::move(why);
    swr_free(&swr);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&audio);
    avformat_close_input(&format);
  };
  int r = avformat_open_input(&format, file.c_str(), nullptr, nullptr);
  if (r < 0 || (r = avformat_find_stream_info(format, nullptr)) < 0) {
    done(AvError(r));
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (stream < 0 || !codec) {
    done({});
    return nullptr;
  }
  for (unsigned i = 0; i < format->nb_streams; ++i)
    if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
  audio = avcodec_alloc_context3(codec);
  if (!packet || !frame || !audio) {
    done("out of memory");
    return nullptr;
  }
  if ((r = avcodec_parameters_to_context(audio, format->streams[stream]->codecpar)) < 0 ||
      (r = avcodec_open2(audio, codec, nullptr)) < 0) {
    done(AvError(r));
    return nullptr;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  r = swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, PcmTrack::kRate, &audio->ch_layout,
                          audio->sample_fmt, audio->sample_rate, 0, nullptr);
  if (r < 0 || (r = swr_init(swr)) < 0) {
    done(AvError(r));
    return nullptr;
  }
  auto convert = [&](const uint8_t** in, int count) {
    const int room = swr_get_out_samples(swr, count);
    if (room <= 0) return 0;
    const size_t at = track->samples.size();
    track->samples.resize(at + static_cast<size_t>(room) * PcmTrack::kChannels);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(track->samples.data() + at)};
    const int got = swr_convert(swr, outPlanes, room, in, count);
    track->samples.resize(at + static_cast<size_t>(got > 0 ? got : 0) * PcmTrack::kChannels);
    return got;
  };
  bool flushed = false;
  for (;;) {
    r = avcodec_receive_frame(audio, frame);
    if (r == 0) {
      any = true;
      if (convert(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples) < 0) {
        done("cannot convert its sound");
        return nullptr;
      }
      av_frame_unref(frame);
      continue;
    }
    if (r == AVERROR_EOF) break;
    if (r != AVERROR(EAGAIN) || flushed) {
      done(AvError(r));
      return nullptr;
    }
    r = av_read_frame(format, packet);
    if (r == AVERROR_EOF) {
      flushed = true;
      avcodec_send_packet(audio, nullptr);
      continue;
    }
    if (r < 0) {
      done(AvError(r));
      return nullptr;
    }
    if (packet->stream_index == stream) r = avcodec_send_packet(audio, packet);
    av_packet_unref(packet);
    if (r < 0 && r != AVERROR(EAGAIN)) {
      done(AvError(r));
      return nullptr;
    }
  }
  while (convert(nullptr, 0) > 0) {
  }
  done({});
  if (!any) return nullptr;
  return track;
}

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
  Decoder decoder;
};

}  // namespace

struct FfmpegVideoDevice::Worker {
  std::mutex mutex;
  std::condition_variable wake;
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
        if (error.empty()) track = DecodeTrack(s->file, &error);
      } else if (seek) {
        error = s->decoder.SeekTo(seekTo);
      }
      Picture picture;
      const bool got = error.empty() && s->decoder.Next(&picture, &error);
      if (got) ++decoded;
      if (open && !got && error.empty()) error = "no picture in it";
      lock.lock();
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
  std::lock_guard lock(worker_->mutex);
  std::shared_ptr<Stream> s = worker_->Find(player);
  if (!s) return true;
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
    std::lock_guard lock(worker_->mutex);
    std::shared_ptr<Stream> s = worker_->Find(player);
    if (!s) return false;
    ReportIfFailed(*s, player);
    if (s->failed) return false;
    // The newest picture due by now; the ones it passes are never shown. WebM keeps time
    // stamps in whole milliseconds, rounded: half of one is allowed for.
    const double now = player.time() + 0.0005;
    bool changed = false;
    while (!s->ahead.empty() && s->ahead.front().pts <= now) {
      s->current = std::move(s->ahead.front());
      s->ahead.pop_front();
      changed = room = true;
    }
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
