#include "MediaDecode.h"

#include <cmath>
#include <cstdint>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace contentcheck {

namespace fs = std::filesystem;

namespace {

// An opened file and one stream's decoder.
class Reader {
 public:
  Reader(const fs::path& file, AVMediaType type) {
    // The demuxers' notes (an MP3's length estimated from its bit rate) are not faults.
    av_log_set_level(AV_LOG_ERROR);
    if (avformat_open_input(&format_, file.c_str(), nullptr, nullptr) < 0) return;
    if (avformat_find_stream_info(format_, nullptr) < 0) return;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, type, -1, -1, &codec, 0);
    if (stream_ < 0 || !codec) return;
    codec_ = avcodec_alloc_context3(codec);
    if (!codec_ ||
        avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0 ||
        avcodec_open2(codec_, codec, nullptr) < 0) {
      avcodec_free_context(&codec_);
    }
  }
  ~Reader() {
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  bool Ok() const { return codec_ != nullptr; }
  AVFormatContext* Format() const { return format_; }
  AVCodecContext* Codec() const { return codec_; }

  // Calls each(frame) for every decoded frame, in output order; false on a read error.
  template <typename Each>
  bool Decode(Each each) {
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool ok = packet && frame;
    auto drain = [&] {
      while (avcodec_receive_frame(codec_, frame) >= 0) {
        each(frame);
        av_frame_unref(frame);
      }
    };
    while (ok && av_read_frame(format_, packet) >= 0) {
      if (packet->stream_index == stream_) ok = avcodec_send_packet(codec_, packet) >= 0;
      av_packet_unref(packet);
      drain();
    }
    if (ok) {
      avcodec_send_packet(codec_, nullptr);
      drain();
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return ok;
  }

 private:
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  int stream_ = -1;
};

float SampleAt(const AVFrame* frame, int channel, int i) {
  const bool planar = av_sample_fmt_is_planar(static_cast<AVSampleFormat>(frame->format));
  const int channels = frame->ch_layout.nb_channels;
  const uint8_t* plane = frame->extended_data[planar ? channel : 0];
  const int at = planar ? i : i * channels + channel;
  switch (frame->format) {
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*>(plane)[at];
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S16P: return reinterpret_cast<const int16_t*>(plane)[at] / 32768.0f;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S32P: return static_cast<float>(reinterpret_cast<const int32_t*>(plane)[at] / 2147483648.0);
    default: return 0;
  }
}

uint32_t Be32(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(b[at + i]);
  return v;
}

}  // namespace

std::optional<DecodedSound> DecodeSound(const fs::path& file) {
  Reader reader(file, AVMEDIA_TYPE_AUDIO);
  if (!reader.Ok()) return std::nullopt;
  DecodedSound sound;
  sound.rate = reader.Codec()->sample_rate;
  const bool ok = reader.Decode([&](const AVFrame* frame) {
    const int channels = std::max(1, frame->ch_layout.nb_channels);
    for (int i = 0; i < frame->nb_samples; ++i) {
      float sum = 0;
      for (int c = 0; c < channels; ++c) sum += SampleAt(frame, c, i);
      sound.mono.push_back(sum / static_cast<float>(channels));
    }
  });
  if (!ok) return std::nullopt;
  return sound;
}

Alignment Align(const std::vector<float>& earlier, const std::vector<float>& later, int from,
                int to) {
  constexpr size_t kWindow = 4096;
  size_t start = 0;
  while (start < earlier.size() && std::abs(earlier[start]) <= 0.05f) ++start;
  const size_t end = std::min(earlier.size(), start + kWindow);
  double energy = 0;
  for (size_t i = start; i < end; ++i) energy += static_cast<double>(earlier[i]) * earlier[i];
  Alignment best;
  if (energy <= 0) return best;
  best.residue = INFINITY;
  for (int lag = from; lag <= to; ++lag) {
    double residue = 0;
    for (size_t i = start; i < end; ++i) {
      const int64_t at = static_cast<int64_t>(i) + lag;
      const float other =
          at >= 0 && at < static_cast<int64_t>(later.size()) ? later[static_cast<size_t>(at)] : 0;
      residue += (other - earlier[i]) * static_cast<double>(other - earlier[i]);
    }
    if (residue / energy < best.residue) best = {lag, residue / energy};
  }
  return best;
}

Mp4Facts ReadMp4(const fs::path& file) {
  Mp4Facts facts;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The top-level boxes: a size (4 bytes, big-endian) and a type each.
  size_t moov = 0, mdat = 0;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const uint32_t size = Be32(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    if (type == "moov" && !moov) moov = at + 1;
    if (type == "mdat" && !mdat) mdat = at + 1;
    if (size < 8) break;
    at += size;
  }
  facts.indexFirst = moov && mdat && moov < mdat;
  Reader video(file, AVMEDIA_TYPE_VIDEO);
  if (!video.Ok()) {
    facts.problem = "no picture stream libavformat can read";
    return facts;
  }
  const AVCodecParameters* v = nullptr;
  for (unsigned i = 0; i < video.Format()->nb_streams; ++i) {
    const AVCodecParameters* p = video.Format()->streams[i]->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
      v = p;
      facts.videoCodec = avcodec_get_name(p->codec_id);
      const AVRational rate = video.Format()->streams[i]->avg_frame_rate;
      facts.fps = rate.den ? av_q2d(rate) : 0;
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
      facts.audioCodec = avcodec_get_name(p->codec_id);
    }
  }
  facts.profile = v ? v->profile : -1;
  facts.yuv420p = v && v->format == AV_PIX_FMT_YUV420P;
  video.Decode([&](const AVFrame*) { ++facts.frames; });
  // The decoder's reordering delay, which it learns from the stream.
  facts.reorders = video.Codec()->has_b_frames > 0;
  return facts;
}

}  // namespace contentcheck
