#include "Engine/Backends/Ffmpeg/FfmpegDecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Storage/RegularFile.h"

namespace eng {

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

namespace {
constexpr int kIoBufferBytes = 64 * 1024;
}  // namespace

int StreamDecoder::ReadPacket(void* opaque, uint8_t* buffer, int size) {
  auto* source = static_cast<Source*>(opaque);
  const size_t left = source->bytes.size() - source->at;
  if (left == 0) return AVERROR_EOF;
  const size_t n = std::min(left, static_cast<size_t>(size));
  std::memcpy(buffer, source->bytes.data() + source->at, n);
  source->at += n;
  return static_cast<int>(n);
}

int64_t StreamDecoder::Seek(void* opaque, int64_t offset, int whence) {
  auto* source = static_cast<Source*>(opaque);
  const auto size = static_cast<int64_t>(source->bytes.size());
  if (whence & AVSEEK_SIZE) return size;
  int64_t to = offset;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: to += static_cast<int64_t>(source->at); break;
    case SEEK_END: to += size; break;
    default: return AVERROR(EINVAL);
  }
  if (to < 0 || to > size) return AVERROR(EINVAL);
  source->at = static_cast<size_t>(to);
  return to;
}

bool StreamDecoder::Open(const std::string& file, AVMediaType type, std::string* error) {
  // Through the bounded reader, as every file the app reads: a pipe or /dev/zero in a
  // video's place is refused at once instead of blocking the worker or reading for ever.
  FileRead read = ReadRegularFile(file, kVideoFileMaxBytes);
  if (read.status != FileReadStatus::Ok) {
    *error = read.status == FileReadStatus::Missing ? "no such file" : read.error;
    return false;
  }
  source_ = {std::move(read.bytes), 0};
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
  if (buffer)
    io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, &source_, &StreamDecoder::ReadPacket,
                                 nullptr, &StreamDecoder::Seek));
  if (!io_) {
    av_free(buffer);
    *error = "out of memory";
    return false;
  }
  AVFormatContext* opened = avformat_alloc_context();
  if (!opened) {
    *error = "out of memory";
    return false;
  }
  opened->pb = io_.get();
  // A failed open frees the context itself and leaves the pointer null.
  int r = avformat_open_input(&opened, file.c_str(), nullptr, nullptr);
  format_.reset(opened);
  if (r < 0 || (r = avformat_find_stream_info(format_.get(), nullptr)) < 0) {
    *error = AvError(r);
    return false;
  }
  const AVCodec* codec = nullptr;
  stream_ = av_find_best_stream(format_.get(), type, -1, -1, &codec, 0);
  if (stream_ < 0 || !codec) {
    error->clear();
    return false;
  }
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
  codec_.reset(avcodec_alloc_context3(codec));
  packet_.reset(av_packet_alloc());
  frame_.reset(av_frame_alloc());
  if (!codec_ || !packet_ || !frame_) {
    *error = "out of memory";
    return false;
  }
  if ((r = avcodec_parameters_to_context(codec_.get(), stream()->codecpar)) < 0) {
    *error = AvError(r);
    return false;
  }
  const int rate = codec_->sample_rate;
  if (type == AVMEDIA_TYPE_AUDIO && (rate < static_cast<int>(kLowestSampleRate) ||
                                     rate > static_cast<int>(kHighestSampleRate))) {
    *error = "sample rate of " + std::to_string(rate) + " Hz, outside " +
             std::to_string(kLowestSampleRate) + " to " + std::to_string(kHighestSampleRate) + " Hz";
    return false;
  }
  codec_->thread_count = 1;
  if ((r = avcodec_open2(codec_.get(), codec, nullptr)) < 0) {
    *error = AvError(r);
    return false;
  }
  return true;
}

int StreamDecoder::Next() {
  for (;;) {
    int r = avcodec_receive_frame(codec_.get(), frame_.get());
    if (r == 0 || r == AVERROR_EOF) return r;
    if (r != AVERROR(EAGAIN)) return r;
    // A drained decoder wants no more input: it has nothing further to give.
    if (flushed_) return AVERROR_EOF;
    r = av_read_frame(format_.get(), packet_.get());
    if (r == AVERROR_EOF) {
      flushed_ = true;
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    if (r < 0) return r;
    if (packet_->stream_index == stream_) r = avcodec_send_packet(codec_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (r < 0 && r != AVERROR(EAGAIN)) return r;
  }
}

int StreamDecoder::SeekTo(int64_t timestamp) {
  const int r = av_seek_frame(format_.get(), stream_, timestamp, AVSEEK_FLAG_BACKWARD);
  if (r < 0) return r;
  avcodec_flush_buffers(codec_.get());
  flushed_ = false;
  return 0;
}

std::string PictureDecoder::Open(const std::string& file) {
  std::string error;
  if (!decoder_.Open(file, AVMEDIA_TYPE_VIDEO, &error))
    return error.empty() ? "no picture stream" : error;
  AVStream* s = decoder_.stream();
  timeBase_ = av_q2d(s->time_base);
  // A muxer may shift every stream to keep the sound's first time stamp at 0 or above
  // (Opus starts before its first sample): the first picture is the clip's time 0.
  start_ = s->start_time != AV_NOPTS_VALUE ? s->start_time : 0;
  const AVRational rate = av_guess_frame_rate(decoder_.format(), s, nullptr);
  frameSeconds_ = rate.num > 0 ? av_q2d(av_inv_q(rate)) : 1.0 / 30;
  return {};
}

bool PictureDecoder::Next(Picture* out, std::string* error) {
  const int r = decoder_.Next();
  if (r == 0) return Convert(out, error);
  if (r != AVERROR_EOF) *error = AvError(r);
  return false;
}

std::string PictureDecoder::SeekTo(double seconds) {
  const int r = decoder_.SeekTo(start_ + static_cast<int64_t>(seconds / timeBase_));
  if (r < 0) return AvError(r);
  lastPts_ = -1;
  return {};
}

bool PictureDecoder::Convert(Picture* out, std::string* error) {
  AVFrame* frame = decoder_.frame();
  const int w = frame->width, h = frame->height;
  // The cached context is handed back, or freed when a new one is needed.
  scaler_.reset(sws_getCachedContext(scaler_.release(), w, h,
                                     static_cast<AVPixelFormat>(frame->format), w, h,
                                     AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!scaler_ || w <= 0 || h <= 0) {
    *error = "cannot convert its pictures";
    av_frame_unref(frame);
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
  const int padded = (w + kConverterBlock - 1) / kConverterBlock * kConverterBlock;
  uint8_t* into = out->rgba.data();
  if (padded != w) {
    rows_.resize(static_cast<size_t>(padded) * h * 4);
    into = rows_.data();
  }
  uint8_t* planes[1] = {into};
  const int strides[1] = {padded * 4};
  sws_scale(scaler_.get(), frame->data, frame->linesize, 0, h, planes, strides);
  if (padded != w) {
    for (int y = 0; y < h; ++y)
      std::memcpy(out->rgba.data() + static_cast<size_t>(y) * w * 4,
                  rows_.data() + static_cast<size_t>(y) * padded * 4, static_cast<size_t>(w) * 4);
  }
  const int64_t ts = frame->best_effort_timestamp;
  // A picture without a time stamp follows the one before.
  out->pts = ts != AV_NOPTS_VALUE ? (ts - start_) * timeBase_
             : lastPts_ < 0       ? 0
                                  : lastPts_ + frameSeconds_;
  lastPts_ = out->pts;
  av_frame_unref(frame);
  return true;
}

namespace {

// Appends what the resampler gives for `count` samples (none: what it still holds) to the
// track; the samples given, or a negative code.
int Resample(SwrContext* resampler, const uint8_t** in, int count, PcmTrack& track) {
  const int room = swr_get_out_samples(resampler, count);
  if (room <= 0) return 0;
  const size_t at = track.samples.size();
  track.samples.resize(at + static_cast<size_t>(room) * PcmTrack::kChannels);
  uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(track.samples.data() + at)};
  const int got = swr_convert(resampler, outPlanes, room, in, count);
  track.samples.resize(at + static_cast<size_t>(got > 0 ? got : 0) * PcmTrack::kChannels);
  return got;
}

}  // namespace

std::shared_ptr<const PcmTrack> DecodeSoundTrack(const std::string& file, std::string* error) {
  StreamDecoder decoder;
  if (!decoder.Open(file, AVMEDIA_TYPE_AUDIO, error)) return nullptr;
  AVCodecContext* audio = decoder.codec();
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* allocated = nullptr;
  // A failed allocation frees what it made and leaves the pointer null.
  int r = swr_alloc_set_opts2(&allocated, &stereo, AV_SAMPLE_FMT_S16, PcmTrack::kRate,
                              &audio->ch_layout, audio->sample_fmt, audio->sample_rate, 0, nullptr);
  const av::ResamplerHandle resampler(allocated);
  if (r < 0 || (r = swr_init(resampler.get())) < 0) {
    *error = AvError(r);
    return nullptr;
  }
  auto track = std::make_shared<PcmTrack>();
  bool any = false;
  AVFrame* frame = decoder.frame();
  while ((r = decoder.Next()) == 0) {
    any = true;
    const int got = Resample(resampler.get(), const_cast<const uint8_t**>(frame->extended_data),
                             frame->nb_samples, *track);
    av_frame_unref(frame);
    if (got < 0) {
      *error = "cannot convert its sound";
      return nullptr;
    }
  }
  if (r != AVERROR_EOF) {
    *error = AvError(r);
    return nullptr;
  }
  while (Resample(resampler.get(), nullptr, 0, *track) > 0) {
  }
  error->clear();
  if (!any) return nullptr;
  return track;
}

}  // namespace eng
