// clip_preview IN.mp4 OUT.webp: a rendered clip as a small looping animated WebP, the moving
// picture a page of text can show (a Markdown page shows pictures, not videos). Every
// `--every N`th picture is kept (default 2), shrunk by `--shrink N` (default 2).
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Engine/Backends/Ffmpeg/AvHandles.h"
#include "Engine/Backends/Ffmpeg/FfmpegDecoder.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace {

int Fail(const std::string& why) {
  std::fprintf(stderr, "clip_preview: %s\n", why.c_str());
  return 2;
}

bool Failed(int code) { return code < 0; }

// The animated WebP: libwebp's animation encoder behind FFmpeg's WebP writer.
class WebpWriter {
 public:
  std::string Open(const std::string& file, int width, int height) {
    AVFormatContext* format = nullptr;
    if (Failed(avformat_alloc_output_context2(&format, nullptr, "webp", file.c_str())))
      return "no WebP writer";
    format_.reset(format);
    const AVCodec* codec = avcodec_find_encoder_by_name("libwebp_anim");
    if (!codec) return "FFmpeg has no libwebp_anim encoder";
    codec_.reset(avcodec_alloc_context3(codec));
    frame_.reset(av_frame_alloc());
    packet_.reset(av_packet_alloc());
    if (!codec_ || !frame_ || !packet_) return "out of memory";
    codec_->width = width;
    codec_->height = height;
    // Each picture keeps its own time: it lasts until the next one's.
    codec_->time_base = {1, 1000};
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    av_opt_set_int(codec_->priv_data, "lossless", 0, 0);
    av_opt_set_double(codec_->priv_data, "quality", 70, 0);
    if (Failed(avcodec_open2(codec_.get(), codec, nullptr))) return "the WebP encoder did not open";
    stream_ = avformat_new_stream(format, nullptr);
    if (!stream_) return "out of memory";
    stream_->time_base = codec_->time_base;
    avcodec_parameters_from_context(stream_->codecpar, codec_.get());
    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    if (Failed(av_frame_get_buffer(frame_.get(), 0))) return "out of memory";
    if (Failed(avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE))) return "cannot write " + file;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "loop", "0", 0);  // for ever
    const int header = avformat_write_header(format, &options);
    av_dict_free(&options);
    return Failed(header) ? "cannot write " + file : "";
  }

  // RGBA rows of the source size, shrunk to the writer's.
  std::string Add(const eng::Picture& picture) {
    scaler_.reset(sws_getCachedContext(scaler_.release(), picture.width, picture.height,
                                       AV_PIX_FMT_RGBA, codec_->width, codec_->height,
                                       AV_PIX_FMT_YUV420P, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scaler_ || Failed(av_frame_make_writable(frame_.get()))) return "no converter";
    const uint8_t* rows[1] = {picture.rgba.data()};
    const int strides[1] = {picture.width * 4};
    sws_scale(scaler_.get(), rows, strides, 0, picture.height, frame_->data, frame_->linesize);
    frame_->pts = static_cast<int64_t>(picture.pts * 1000 + 0.5);
    if (Failed(avcodec_send_frame(codec_.get(), frame_.get()))) return "the WebP encoder failed";
    return Drain();
  }

  std::string Finish() {
    if (Failed(avcodec_send_frame(codec_.get(), nullptr))) return "the WebP encoder failed";
    if (std::string why = Drain(); !why.empty()) return why;
    if (Failed(av_write_trailer(format_.get()))) return "cannot finish the file";
    return Failed(avio_closep(&format_->pb)) ? "cannot finish the file" : "";
  }

 private:
  std::string Drain() {
    for (;;) {
      const int got = avcodec_receive_packet(codec_.get(), packet_.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return "";
      if (Failed(got)) return "the WebP encoder failed";
      av_packet_rescale_ts(packet_.get(), codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      if (Failed(av_interleaved_write_frame(format_.get(), packet_.get())))
        return "cannot write the file";
    }
  }

  eng::av::OutputHandle format_;
  eng::av::CodecHandle codec_;
  eng::av::FrameHandle frame_;
  eng::av::PacketHandle packet_;
  eng::av::ScalerHandle scaler_;
  AVStream* stream_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Fail("usage: clip_preview IN.mp4 OUT.webp [--every N] [--shrink N]");
  int every = 2, shrink = 2;
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const int value = std::atoi(argv[i + 1]);
    if (value < 1 || value > 16) return Fail(option + " takes a whole number from 1 to 16");
    if (option == "--every")
      every = value;
    else if (option == "--shrink")
      shrink = value;
    else
      return Fail("unknown option " + option);
  }
  av_log_set_level(AV_LOG_ERROR);
  eng::PictureDecoder decoder;
  if (std::string why = decoder.Open(argv[1]); !why.empty()) return Fail(argv[1] + (": " + why));
  WebpWriter writer;
  eng::Picture picture;
  std::string error;
  bool open = false;
  for (int n = 0; decoder.Next(&picture, &error); ++n) {
    if (n % every) continue;
    if (!open) {
      if (std::string why = writer.Open(argv[2], picture.width / shrink / 2 * 2,
                                        picture.height / shrink / 2 * 2);
          !why.empty())
        return Fail(why);
      open = true;
    }
    if (std::string why = writer.Add(picture); !why.empty()) return Fail(why);
  }
  if (!error.empty()) return Fail(std::string(argv[1]) + ": " + error);
  if (!open) return Fail(std::string(argv[1]) + ": no picture in it");
  if (std::string why = writer.Finish(); !why.empty()) return Fail(why);
  return 0;
}
