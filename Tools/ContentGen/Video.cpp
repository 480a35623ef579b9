#include "ContentGen/Video.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "ContentGen/Files.h"
#include "ContentGen/Libav.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace contentgen {

namespace {

constexpr float kPi = 3.14159265f;

std::string AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct OutputFree {
  void operator()(AVFormatContext* f) const {
    if (f->pb) avio_closep(&f->pb);
    avformat_free_context(f);
  }
};

enum class Pattern { Rings, Stripes, Spiral, Checker, Waves, Burst };

std::optional<Pattern> ParsePattern(const std::string& name) {
  if (name == "rings") return Pattern::Rings;
  if (name == "stripes") return Pattern::Stripes;
  if (name == "spiral") return Pattern::Spiral;
  if (name == "checker") return Pattern::Checker;
  if (name == "waves") return Pattern::Waves;
  if (name == "burst") return Pattern::Burst;
  return std::nullopt;
}

// The moving pattern of a clip, as a blend weight 0 … 255 per pixel. Most patterns are
// sin(offset(x, y) - speed * phase) times an amplitude, so the geometry is worked out once per
// clip and a frame costs one sine a pixel; the two grid patterns are products or sums of a row
// term and a column term.
class PatternField {
 public:
  PatternField(Pattern pattern, int w, int h) : pattern_(pattern), w_(w), h_(h) {
    const float aspect = static_cast<float>(h) / w;
    const size_t n = static_cast<size_t>(w) * h;
    offset_.resize(n);
    amplitude_.assign(n, 1.0f);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const float nx = (x + 0.5f) / w, ny = (y + 0.5f) / h;
        const float dx = nx - 0.5f, dy = (ny - 0.5f) * aspect;
        const float r = std::sqrt(dx * dx + dy * dy), a = std::atan2(dy, dx);
        const size_t i = static_cast<size_t>(y) * w + x;
        switch (pattern) {
          case Pattern::Rings: offset_[i] = r * 40, speed_ = 2; break;
          case Pattern::Stripes: offset_[i] = (nx + ny * aspect) * 18, speed_ = -1; break;
          case Pattern::Spiral: offset_[i] = a * 3 + r * 30, speed_ = 2; break;
          case Pattern::Burst:
            offset_[i] = a * 12, speed_ = -2, amplitude_[i] = std::min(1.0f, r * 6);
            break;
          case Pattern::Checker:
          case Pattern::Waves: break;
        }
      }
    }
    rows_.resize(h);
    columns_.resize(w);
    for (int y = 0; y < h; ++y) rows_[y] = std::sin((y + 0.5f) / h * aspect * 6 * kPi);
  }

  // phase turns once over the clip.
  void Frame(float phase, std::vector<uint8_t>& weights) {
    weights.resize(static_cast<size_t>(w_) * h_);
    auto put = [&](size_t i, float v) {
      weights[i] = static_cast<uint8_t>(std::clamp(0.5f + 0.5f * v, 0.0f, 1.0f) * 255 + 0.5f);
    };
    if (pattern_ == Pattern::Checker || pattern_ == Pattern::Waves) {
      const bool waves = pattern_ == Pattern::Waves;
      for (int x = 0; x < w_; ++x) {
        const float nx = (x + 0.5f) / w_;
        columns_[x] = waves ? std::sin(nx * 11 + phase)
                            : std::sin((nx + phase / (2 * kPi) * 0.25f) * 6 * kPi);
      }
      if (waves) {
        for (int y = 0; y < h_; ++y) rows_[y] = std::sin((y + 0.5f) / h_ * 14 - phase * 1.5f);
      }
      for (int y = 0; y < h_; ++y) {
        for (int x = 0; x < w_; ++x) {
          const float v = waves ? 0.5f * (columns_[x] + rows_[y])
                                : std::clamp(columns_[x] * rows_[y] * 4, -1.0f, 1.0f);
          put(static_cast<size_t>(y) * w_ + x, v);
        }
      }
      return;
    }
    for (size_t i = 0; i < offset_.size(); ++i)
      put(i, amplitude_[i] * std::sin(offset_[i] - speed_ * phase));
  }

 private:
  Pattern pattern_;
  int w_, h_;
  float speed_ = 1;
  std::vector<float> offset_, amplitude_, rows_, columns_;
};

struct Encoder {
  std::unique_ptr<AVFormatContext, OutputFree> out;
  std::unique_ptr<AVCodecContext, CodecFree> codec, audio;
  AVStream* stream = nullptr;
  AVStream* audioStream = nullptr;
  std::unique_ptr<AVPacket, PacketFree> packet{av_packet_alloc()};

  // Moves every packet one encoder has ready into the file.
  int Drain(AVCodecContext* from, AVStream* to) {
    for (;;) {
      int r = avcodec_receive_packet(from, packet.get());
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
      if (r < 0) return r;
      // Without a duration the container ends one frame early.
      if (from == codec.get()) packet->duration = 1;
      av_packet_rescale_ts(packet.get(), from->time_base, to->time_base);
      packet->stream_index = to->index;
      r = av_interleaved_write_frame(out.get(), packet.get());
      if (r < 0) return r;
    }
  }
};

// The sound track at the Opus encoder's 48 kHz: resampled (libswresample is exact and the
// same on every run), cut or padded to the picture's length, faded out over its last 0.1 s
// so that a cut never clicks.
std::vector<float> TrackSamples(const SoundTrack& sound, int frames, int fps) {
  const auto length = static_cast<size_t>(static_cast<int64_t>(frames) * kTrackRate / fps);
  std::vector<float> out;
  SwrContext* swr = nullptr;
  AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
  if (swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, kTrackRate, &mono, AV_SAMPLE_FMT_FLT,
                          sound.rate, 0, nullptr) < 0 ||
      swr_init(swr) < 0) {
    swr_free(&swr);
    return out;
  }
  const int in = static_cast<int>(sound.samples->size());
  out.resize(static_cast<size_t>(swr_get_out_samples(swr, in)) + kTrackRate);
  uint8_t* o[1] = {reinterpret_cast<uint8_t*>(out.data())};
  const uint8_t* i[1] = {reinterpret_cast<const uint8_t*>(sound.samples->data())};
  int got = swr_convert(swr, o, static_cast<int>(out.size()), i, in);
  if (got >= 0) {
    uint8_t* rest[1] = {reinterpret_cast<uint8_t*>(out.data() + got)};
    const int tail = swr_convert(swr, rest, static_cast<int>(out.size()) - got, nullptr, 0);
    if (tail > 0) got += tail;
  }
  swr_free(&swr);
  out.resize(got > 0 ? static_cast<size_t>(got) : 0);
  out.resize(length, 0.0f);
  const size_t fade = std::min(length, static_cast<size_t>(kTrackRate / 10));
  for (size_t k = 0; k < fade; ++k) out[length - 1 - k] *= static_cast<float>(k) / fade;
  return out;
}

std::string OpenTrack(Encoder& e, const ClipFormat& format, std::vector<float>& samples) {
  const AVCodec* codec = avcodec_find_encoder_by_name(format.audioEncoder);
  if (!codec) return Cat({"this libavcodec has no ", format.audioName, " encoder"});
  e.audioStream = avformat_new_stream(e.out.get(), nullptr);
  e.audio.reset(avcodec_alloc_context3(codec));
  if (!e.audioStream || !e.audio) return "out of memory";
  AVCodecContext* a = e.audio.get();
  // One channel: planar and packed floats are the same bytes.
  a->sample_fmt = AV_SAMPLE_FMT_FLT;
  for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
    if (*f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_FLTP) {
      a->sample_fmt = *f;
      break;
    }
  }
  a->sample_rate = kTrackRate;
  av_channel_layout_default(&a->ch_layout, 1);
  a->bit_rate = format.audioBitRate;
  a->time_base = AVRational{1, kTrackRate};
  a->flags |= AV_CODEC_FLAG_BITEXACT;
  if (e.out->oformat->flags & AVFMT_GLOBALHEADER) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(a, codec, nullptr);
  if (r < 0) return Cat({"cannot open the ", format.audioName, " encoder: ", AvError(r)});
  if ((r = avcodec_parameters_from_context(e.audioStream->codecpar, a)) < 0) return AvError(r);
  e.audioStream->time_base = a->time_base;
  if (samples.empty()) return "the sound track is empty";
  return {};
}

// Encodes the track's samples [from, to) in the encoder's frame size (the last may be short).
std::string EncodeTrack(Encoder& e, const std::vector<float>& samples, size_t& from, size_t to) {
  AVCodecContext* a = e.audio.get();
  const size_t step = a->frame_size > 0 ? static_cast<size_t>(a->frame_size) : 960;
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!frame) return "out of memory";
  while (from < to && (to - from >= step || to == samples.size())) {
    const size_t n = std::min(step, to - from);
    frame->nb_samples = static_cast<int>(n);
    frame->format = a->sample_fmt;
    frame->sample_rate = a->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &a->ch_layout);
    int r = av_frame_get_buffer(frame.get(), 0);
    if (r < 0) return AvError(r);
    std::copy(samples.begin() + from, samples.begin() + from + n,
              reinterpret_cast<float*>(frame->data[0]));
    frame->pts = static_cast<int64_t>(from);
    from += n;
    if ((r = avcodec_send_frame(a, frame.get())) < 0) return Cat({"encoding failed: ", AvError(r)});
    av_frame_unref(frame.get());
    if ((r = e.Drain(a, e.audioStream)) < 0) return Cat({"writing failed: ", AvError(r)});
  }
  return {};
}

}  // namespace

const ClipFormat& ClipFormat::Webm() {
  // Negative cpu-used: a fixed speed. A positive value in real-time mode lets VP8 pick its
  // speed from how long frames take to encode, so a busy machine would write different bytes.
  // Constrained quality (crf under a 1.5 Mb/s cap): the fastest speed at a plain bit rate of
  // 400 kb/s broke the generated patterns into blocks a phone's screen shows plainly.
  static const ClipFormat format{"webm", "WebM", "libvpx", "VP8", 1500000,
                                 {{"deadline", "realtime"}, {"cpu-used", "-8"}, {"crf", "10"},
                                  {"lag-in-frames", "0"}, {"auto-alt-ref", "0"}},
                                 "libopus", "Opus", 48000, {}};
  return format;
}

const ClipFormat& ClipFormat::Mp4() {
  // Main profile with no B-frames: every phone's decoder takes it, and pictures come out in
  // the order they go in (no reordering delay before the first one). Constant quality; one
  // thread, so the bytes never depend on the machine. The index goes before the pictures
  // (faststart), so a player can start before the whole file is in.
  static const ClipFormat format{"mp4", "MP4", "libx264", "H.264", 0,
                                 {{"profile", "main"}, {"preset", "medium"}, {"crf", "27"},
                                  {"x264-params", "bframes=0:threads=1:sliced-threads=0"}},
                                 "aac", "AAC", 64000, {{"movflags", "+faststart"}}};
  return format;
}

std::string EncodeClip(const std::string& tempPath, const ClipFormat& format, int w, int h,
                       int fps, int frames,
                       const std::function<void(int, std::vector<uint8_t>&)>& draw,
                       const SoundTrack* sound) {
  const AVCodec* video = avcodec_find_encoder_by_name(format.videoEncoder);
  if (!video) return Cat({"this libavcodec has no ", format.videoName, " encoder"});
  Encoder e;
  AVFormatContext* raw = nullptr;
  int r = avformat_alloc_output_context2(&raw, nullptr, format.muxer, tempPath.c_str());
  if (r < 0 || !raw) return Cat({"cannot set up a ", format.containerName, " file: ", AvError(r)});
  e.out.reset(raw);
  e.out->flags |= AVFMT_FLAG_BITEXACT;
  e.stream = avformat_new_stream(e.out.get(), nullptr);
  e.codec.reset(avcodec_alloc_context3(video));
  if (!e.stream || !e.codec || !e.packet) return "out of memory";
  AVCodecContext* c = e.codec.get();
  c->width = w;
  c->height = h;
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->time_base = AVRational{1, fps};
  c->framerate = AVRational{fps, 1};
  c->gop_size = fps;
  c->max_b_frames = 0;
  if (format.videoBitRate > 0) c->bit_rate = format.videoBitRate;
  c->thread_count = 1;
  c->flags |= AV_CODEC_FLAG_BITEXACT;
  if (e.out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  for (const auto& [key, value] : format.videoOptions) av_dict_set(&options, key, value, 0);
  r = avcodec_open2(c, video, &options);
  av_dict_free(&options);
  if (r < 0) return Cat({"cannot open the ", format.videoName, " encoder: ", AvError(r)});
  r = avcodec_parameters_from_context(e.stream->codecpar, c);
  if (r < 0) return AvError(r);
  e.stream->time_base = c->time_base;
  std::vector<float> track;
  if (sound) {
    track = TrackSamples(*sound, frames, fps);
    if (std::string error = OpenTrack(e, format, track); !error.empty()) return error;
  }
  r = avio_open(&e.out->pb, tempPath.c_str(), AVIO_FLAG_WRITE);
  if (r < 0) return Cat({"cannot write ", tempPath, ": ", AvError(r)});
  AVDictionary* muxing = nullptr;
  for (const auto& [key, value] : format.muxerOptions) av_dict_set(&muxing, key, value, 0);
  r = avformat_write_header(e.out.get(), &muxing);
  av_dict_free(&muxing);
  if (r < 0) return Cat({"cannot write the ", format.containerName, " header: ", AvError(r)});

  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  std::unique_ptr<SwsContext, SwsFree> sws(
      sws_getContext(w, h, AV_PIX_FMT_RGB24, w, h, AV_PIX_FMT_YUV420P,
                     SWS_BILINEAR | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr));
  if (!frame || !sws) return "out of memory";
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = w;
  frame->height = h;
  if ((r = av_frame_get_buffer(frame.get(), 0)) < 0) return AvError(r);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  size_t trackDone = 0;
  for (int i = 0; i < frames; ++i) {
    draw(i, rgb);
    if ((r = av_frame_make_writable(frame.get())) < 0) return AvError(r);
    const uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {w * 3};
    sws_scale(sws.get(), planes, strides, 0, h, frame->data, frame->linesize);
    frame->pts = i;
    if ((r = avcodec_send_frame(c, frame.get())) < 0) return Cat({"encoding failed: ", AvError(r)});
    if ((r = e.Drain(c, e.stream)) < 0) return Cat({"writing failed: ", AvError(r)});
    // The sound up to the end of this picture, so that the two streams interleave.
    if (e.audio) {
      const auto upTo = std::min(track.size(), static_cast<size_t>(static_cast<int64_t>(i + 1) *
                                                                   kTrackRate / fps));
      if (std::string error = EncodeTrack(e, track, trackDone, upTo); !error.empty()) return error;
    }
  }
  if ((r = avcodec_send_frame(c, nullptr)) < 0) return Cat({"encoding failed: ", AvError(r)});
  if ((r = e.Drain(c, e.stream)) < 0) return Cat({"writing failed: ", AvError(r)});
  if (e.audio) {
    if (std::string error = EncodeTrack(e, track, trackDone, track.size()); !error.empty())
      return error;
    if ((r = avcodec_send_frame(e.audio.get(), nullptr)) < 0)
      return Cat({"encoding failed: ", AvError(r)});
    if ((r = e.Drain(e.audio.get(), e.audioStream)) < 0)
      return Cat({"writing failed: ", AvError(r)});
  }
  if ((r = av_write_trailer(e.out.get())) < 0)
    return Cat({"cannot finish the ", format.containerName, " file: ", AvError(r)});
  if ((r = avio_closep(&e.out->pb)) < 0) return Cat({"cannot close ", tempPath, ": ", AvError(r)});
  return {};
}

std::string EncodeWebm(const std::string& path, int w, int h, int fps, int frames,
                       const std::function<void(int, std::vector<uint8_t>&)>& draw,
                       const SoundTrack* sound) {
  return EncodeClip(path, ClipFormat::Webm(), w, h, fps, frames, draw, sound);
}

void QuietLibav() { av_log_set_level(AV_LOG_ERROR); }

std::optional<VideoInfo> RenderVideo(Params& p, const DrawContext& context,
                                     const std::filesystem::path& path, const SoundTrack* sound,
                                     const std::filesystem::path& webPath) {
  VideoInfo info;
  const std::vector<double> size = p.Nums("size", 2).value_or(std::vector<double>{180, 320});
  info.width = static_cast<int>(size[0]);
  info.height = static_cast<int>(size[1]);
  info.fps = p.Int("fps", 30);
  const double seconds = p.Num("seconds", 2);
  const std::string title = p.Text("title", ""), subtitle = p.Text("subtitle", "");
  const std::string patternName = p.Str("pattern", "rings");
  std::optional<Pattern> pattern = ParsePattern(patternName);
  Rgba c0 = ReadColor(p, "from", context, {0.9f, 0.2f, 0.2f, 1});
  Rgba c1 = ReadColor(p, "to", context, {0.1f, 0.3f, 0.9f, 1});
  const Rgba ink = ReadColor(p, "ink", context, {1, 1, 1, 1});
  p.CheckAllUsed();
  if (!pattern) p.Problem("unknown pattern \"" + patternName + "\"");
  // VP8 wants even sizes for 4:2:0 chroma.
  if (info.width < 16 || info.height < 16 || info.width > 1920 || info.height > 1920 ||
      info.width % 2 || info.height % 2) {
    p.Problem("\"size\" must be even and 16 … 1920 pixels a side");
  }
  if (info.fps < 1 || info.fps > 120) p.Problem("\"fps\" must be 1 … 120");
  info.frames = static_cast<int>(std::lround(seconds * info.fps));
  if (info.frames < 1 || seconds > 60) p.Problem("\"seconds\" must give 1 frame … 60 s");
  if (!p.Ok()) return std::nullopt;

  const int w = info.width, h = info.height;
  // The lettering does not move: draw it once and lay it over every frame.
  Canvas overlay(w, h);
  const Paint inkPaint = Paint::Solid(ink), shade = Paint::Solid({0, 0, 0, 0.55f});
  overlay.Draw(RoundRect(w * 0.06f, h * 0.40f, w * 0.88f, h * 0.2f, h * 0.03f), &shade, nullptr, 0);
  if (!title.empty()) {
    DrawText(overlay, *context.font, title, {w / 2.0f, h * (subtitle.empty() ? 0.5f : 0.47f)},
             h * 0.075f, w * 0.82f, inkPaint);
  }
  if (!subtitle.empty()) {
    DrawText(overlay, *context.font, subtitle, {w / 2.0f, h * 0.555f}, h * 0.04f, w * 0.8f,
             inkPaint, 0.85f);
  }
  // Colours by blend weight, and the lettering's visible pixels, once per clip.
  std::array<std::array<float, 3>, 256> ramp;
  for (int k = 0; k < 256; ++k) {
    const Rgba c = Mix(c0, c1, k / 255.0f);
    ramp[k] = {c.r, c.g, c.b};
  }
  struct Ink {
    size_t index;
    Rgba colour;
  };
  std::vector<Ink> lettering;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (const Rgba o = overlay.Pixel(x, y); o.a > 0)
        lettering.push_back({static_cast<size_t>(y) * w + x, o});
    }
  }
  PatternField field(*pattern, w, h);
  std::vector<uint8_t> weights;
  std::vector<std::array<float, 3>> frame(static_cast<size_t>(w) * h);
  auto draw = [&](int index, std::vector<uint8_t>& rgb) {
    const float progress = info.frames > 1 ? static_cast<float>(index) / (info.frames - 1) : 1;
    field.Frame(progress * 2 * kPi, weights);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = ramp[weights[i]];
    for (const Ink& l : lettering) {
      for (int c = 0; c < 3; ++c) {
        const float v = c == 0 ? l.colour.r : c == 1 ? l.colour.g : l.colour.b;
        frame[l.index][c] += (v - frame[l.index][c]) * l.colour.a;
      }
    }
    // A bar along the bottom shows how far the clip has played.
    const int bar = static_cast<int>(progress * w);
    for (int y = h - 6; y < h - 2; ++y) {
      for (int x = 0; x < bar; ++x) {
        auto& px = frame[static_cast<size_t>(y) * w + x];
        px = {px[0] + (ink.r - px[0]) * 0.9f, px[1] + (ink.g - px[1]) * 0.9f,
              px[2] + (ink.b - px[2]) * 0.9f};
      }
    }
    for (size_t i = 0; i < frame.size(); ++i) {
      for (int c = 0; c < 3; ++c) {
        rgb[i * 3 + c] = static_cast<uint8_t>(std::clamp(frame[i][c], 0.0f, 1.0f) * 255 + 0.5f);
      }
    }
  };
  const std::pair<const std::filesystem::path*, const ClipFormat*> outputs[] = {
      {&path, &ClipFormat::Webm()}, {&webPath, &ClipFormat::Mp4()}};
  for (const auto& [target, format] : outputs) {
    if (target->empty()) continue;
    if (std::string e = MakeParentDirs(*target); !e.empty()) {
      p.Problem(e);
      return std::nullopt;
    }
    std::filesystem::path temp = *target;
    temp += kPartSuffix;
    if (std::string e =
            EncodeClip(temp.string(), *format, w, h, info.fps, info.frames, draw, sound);
        !e.empty()) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      p.Problem(e);
      return std::nullopt;
    }
    if (std::string e = CommitFile(temp, *target); !e.empty()) {
      p.Problem(e);
      return std::nullopt;
    }
  }
  return info;
}

}  // namespace contentgen
