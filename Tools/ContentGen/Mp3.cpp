#include "ContentGen/Mp3.h"

#include <algorithm>
#include <memory>

#include "ContentGen/Json.h"
#include "ContentGen/Libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace contentgen {

namespace {

// Appends every packet the encoder has ready; false on an encoder error.
bool Collect(AVCodecContext* codec, AVPacket* packet, std::string& out) {
  for (;;) {
    const int r = avcodec_receive_packet(codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return false;
    out.append(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
    av_packet_unref(packet);
  }
}

}  // namespace

std::optional<Mp3> EncodeMp3(const std::vector<float>& samples, int rate, std::string* error) {
  const AVCodec* lame = avcodec_find_encoder_by_name("libmp3lame");
  if (!lame) {
    *error = "this libavcodec has no MP3 encoder (libmp3lame)";
    return std::nullopt;
  }
  std::unique_ptr<AVCodecContext, CodecFree> codec(avcodec_alloc_context3(lame));
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!codec || !frame || !packet) {
    *error = "out of memory";
    return std::nullopt;
  }
  AVCodecContext* c = codec.get();
  // One channel: planar and packed floats are the same bytes.
  c->sample_fmt = AV_SAMPLE_FMT_FLTP;
  c->sample_rate = rate;
  av_channel_layout_default(&c->ch_layout, 1);
  c->bit_rate = kMp3BitRate;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (const int r = avcodec_open2(c, lame, nullptr); r < 0) {
    *error = Cat({"cannot open the MP3 encoder at ", std::to_string(rate), " Hz"});
    return std::nullopt;
  }
  Mp3 mp3;
  // libavcodec counts the encoder's lead-in with the decoder's delay here.
  mp3.leadSamples = c->initial_padding;
  const size_t step = c->frame_size > 0 ? static_cast<size_t>(c->frame_size) : 1152;
  for (size_t from = 0; from < samples.size(); from += step) {
    const size_t n = std::min(step, samples.size() - from);
    frame->nb_samples = static_cast<int>(n);
    frame->format = c->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &c->ch_layout);
    if (av_frame_get_buffer(frame.get(), 0) < 0) {
      *error = "out of memory";
      return std::nullopt;
    }
    float* into = reinterpret_cast<float*>(frame->data[0]);
    for (size_t k = 0; k < n; ++k) into[k] = std::clamp(samples[from + k], -1.0f, 1.0f);
    frame->pts = static_cast<int64_t>(from);
    const bool sent = avcodec_send_frame(c, frame.get()) >= 0;
    av_frame_unref(frame.get());
    if (!sent || !Collect(c, packet.get(), mp3.bytes)) {
      *error = "MP3 encoding failed";
      return std::nullopt;
    }
  }
  if (avcodec_send_frame(c, nullptr) < 0 || !Collect(c, packet.get(), mp3.bytes)) {
    *error = "MP3 encoding failed";
    return std::nullopt;
  }
  return mp3;
}

}  // namespace contentgen
