/*
 * Opens a media file with FFmpeg, picks one video and one audio stream, and returns their
 * properties together with all that was decoded from them. DecodeVideo reads packets in file
 * order, hands each to its stream's decoder and drains that decoder at once. TakePicture and
 * TakeSound then convert each frame and append it to the result. The two converters are made at
 * the first frame that needs them, passed by reference so that later frames reuse them, and freed
 * by DecodeVideo.
 */
#pragma once
// A video file decoded here on its own, apart from the code that made or plays it: its
// pictures as RGBA, its sound as 48 kHz 16-bit stereo, and what its streams say of
// themselves.
//
// Header only: it needs FFmpeg's libraries, which only the media tests link.
#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace eng::test {

// The rows are tightly packed, so the pixel at (x, y) starts at byte (y * width + x) * 4.
struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows from the top
};

// A stream that is not found leaves its fields at these defaults, so an empty codec name means
// there was no such stream.
struct DecodedVideo {
  bool opened = false;
  double seconds = 0;  // the container's duration
  std::string videoCodec, audioCodec;
  int profile = 0, level = 0;
  int pixelFormat = -1;
  int width = 0, height = 0;
  double fps = 0;
  std::vector<DecodedPicture> pictures;
  int audioRate = 0, audioChannels = 0;
  std::vector<int16_t> sound;  // interleaved, at the stream's own rate
};

namespace detail {
// RGBA rows padded to the blocks FFmpeg's converter writes, then copied out unpadded.
inline void TakePicture(const AVFrame* frame, SwsContext*& toRgba, DecodedVideo& out) {
  constexpr int kBlock = 16;
  DecodedPicture p{frame->width, frame->height, {}};
  // The width is rounded up to a multiple of 16 pixels, at 4 bytes each: a width of 100 gives 112
  // pixels, a stride of 448 bytes, of which 400 are copied out below.
  const int stride = (p.width + kBlock - 1) / kBlock * kBlock * 4;
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * p.height);
  // Returns the same context while size and format stay the same, and replaces it when a frame
  // differs.
  toRgba = sws_getCachedContext(toRgba, p.width, p.height,
                                static_cast<AVPixelFormat>(frame->format), p.width, p.height,
                                AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  uint8_t* planes[1] = {rows.data()};
  if (toRgba) sws_scale(toRgba, frame->data, frame->linesize, 0, p.height, planes, &stride);
  for (int y = 0; y < p.height; ++y) {
    const auto row = rows.begin() + static_cast<ptrdiff_t>(y) * stride;
    p.rgba.insert(p.rgba.end(), row, row + p.width * 4);
  }
  out.pictures.push_back(std::move(p));
}

inline void TakeSound(const AVFrame* frame, SwrContext*& toS16, DecodedVideo& out) {
  if (!toS16) {
    // This FFmpeg's call takes the layouts as writable, though it only reads them.
    auto* layout = const_cast<AVChannelLayout*>(&frame->ch_layout);
    swr_alloc_set_opts2(&toS16, layout, AV_SAMPLE_FMT_S16, frame->sample_rate, layout,
                        static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0,
                        nullptr);
    if (!toS16 || swr_init(toS16) < 0) return;
  }
  const size_t at = out.sound.size();
  // Makes room for the whole frame first, since the converter writes straight into the vector:
  // 1024 stereo samples add 2048 values.
  out.sound.resize(at + static_cast<size_t>(frame->nb_samples) * frame->ch_layout.nb_channels);
  uint8_t* to[1] = {reinterpret_cast<uint8_t*>(out.sound.data() + at)};
  const int got = swr_convert(toS16, to, frame->nb_samples,
                              const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
  // Cuts the room back to what was converted; an error, which is negative, adds nothing.
  out.sound.resize(at + static_cast<size_t>(got > 0 ? got : 0) * frame->ch_layout.nb_channels);
}
}  // namespace detail

inline DecodedVideo DecodeVideo(const std::string& file) {
  DecodedVideo out;
  AVFormatContext* format = nullptr;
  // A failed open frees the context itself, so only the later failure has to close it.
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return out;
  if (avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return out;
  }
  out.opened = true;
  // FFmpeg counts the duration in microseconds, so 2500000 gives 2.5; an unknown duration is
  // negative and becomes 0.
  out.seconds = format->duration > 0 ? format->duration / static_cast<double>(AV_TIME_BASE) : 0;
  struct Decoder {
    int stream = -1;
    AVCodecContext* codec = nullptr;
  } video, audio;
  // Without a matching stream the codec stays null, which the loops below check before using it.
  auto open = [&](AVMediaType type, Decoder& d) {
    const AVCodec* codec = nullptr;
    d.stream = av_find_best_stream(format, type, -1, -1, &codec, 0);
    if (d.stream < 0) return;
    d.codec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(d.codec, format->streams[d.stream]->codecpar);
    avcodec_open2(d.codec, codec, nullptr);
  };
  open(AVMEDIA_TYPE_VIDEO, video);
  open(AVMEDIA_TYPE_AUDIO, audio);
  if (video.stream >= 0) {
    const AVCodecParameters* p = format->streams[video.stream]->codecpar;
    out.videoCodec = avcodec_get_name(p->codec_id);
    out.profile = p->profile;
    out.level = p->level;
    out.pixelFormat = p->format;
    out.width = p->width;
    out.height = p->height;
    out.fps = av_q2d(format->streams[video.stream]->avg_frame_rate);
  }
  if (audio.stream >= 0) {
    const AVCodecParameters* p = format->streams[audio.stream]->codecpar;
    out.audioCodec = avcodec_get_name(p->codec_id);
    out.audioRate = p->sample_rate;
    out.audioChannels = p->ch_layout.nb_channels;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* toRgba = nullptr;
  SwrContext* toS16 = nullptr;
  auto drain = [&](Decoder& d) {
    // Stops at the first result that is not a frame, be it a need for more input, the end or an
    // error.
    while (d.codec && avcodec_receive_frame(d.codec, frame) == 0) {
      if (&d == &video)
        detail::TakePicture(frame, toRgba, out);
      else
        detail::TakeSound(frame, toS16, out);
      av_frame_unref(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    Decoder* d = packet->stream_index == video.stream   ? &video
                 : packet->stream_index == audio.stream ? &audio
                                                        : nullptr;
    if (d && d->codec) {
      avcodec_send_packet(d->codec, packet);
      drain(*d);
    }
    av_packet_unref(packet);
  }
  // A null packet marks the end of input, so that the decoders give out the frames they still hold
  // back for reordering or delay.
  for (Decoder* d : {&video, &audio}) {
    if (!d->codec) continue;
    avcodec_send_packet(d->codec, nullptr);
    drain(*d);
    avcodec_free_context(&d->codec);
  }
  sws_freeContext(toRgba);
  swr_free(&toS16);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&format);
  return out;
}

}  // namespace eng::test
