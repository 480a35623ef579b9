#pragma once
// Owners for the libav objects the encoders hold, so every early return frees them.
extern "C" {
#include <libavcodec/avcodec.h>
}

namespace contentgen {

struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace contentgen
