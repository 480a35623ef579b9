#pragma once
// Owners for FFmpeg's objects: each frees its object with the call FFmpeg gives for it, so a
// decoder that stops half way (a damaged file, memory running out) frees what it had opened.
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace eng::av {

struct FormatClose {
  void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
// An output's file is closed with it, whether it was finished or not.
struct OutputClose {
  void operator()(AVFormatContext* format) const {
    if (format && format->pb) avio_closep(&format->pb);
    avformat_free_context(format);
  }
};
struct IoFree {
  void operator()(AVIOContext* io) const {
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct CodecFree {
  void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
};
struct FrameFree {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFree {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ScalerFree {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
struct ResamplerFree {
  void operator()(SwrContext* resampler) const { swr_free(&resampler); }
};

using FormatHandle = std::unique_ptr<AVFormatContext, FormatClose>;
using OutputHandle = std::unique_ptr<AVFormatContext, OutputClose>;
using IoHandle = std::unique_ptr<AVIOContext, IoFree>;
using CodecHandle = std::unique_ptr<AVCodecContext, CodecFree>;
using FrameHandle = std::unique_ptr<AVFrame, FrameFree>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFree>;
using ScalerHandle = std::unique_ptr<SwsContext, ScalerFree>;
using ResamplerHandle = std::unique_ptr<SwrContext, ResamplerFree>;

}  // namespace eng::av
