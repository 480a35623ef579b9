/*
 * Turns RGBA pictures and 16-bit stereo samples into encoded packets and muxes them into one MP4.
 * Open builds and opens every FFmpeg object before touching the disk, AddPicture and AddSound each
 * feed one encoder, and Finish flushes both and closes the file. All encoder output goes through
 * State::Drain, which moves packet times to the stream's clock and hands them to the muxer. Time
 * is never passed in: it follows from how many pictures and sound frames have come so far. The
 * calls must run Open, then additions in any mix, then Finish once.
 */
#include "Engine/Backends/Ffmpeg/Mp4Encoder.h"

#include <algorithm>
#include <vector>

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Backends/Ffmpeg/AvHandles.h"
#include "Engine/Backends/Ffmpeg/FfmpegDecoder.h"

extern "C" {
#include <libavutil/opt.h>
}

namespace eng {

namespace {

// H.264 level 4.1: what every phone that plays H.264 in its browser decodes.
constexpr int kLevel = 41;
constexpr long kLevelMacroblocksPerPicture = 8192;
constexpr long kLevelMacroblocksPerSecond = 245760;
constexpr int kSoundKilobitsPerSecond = 128;

// Rounds up, since a partly filled 16-pixel block is coded whole: 1080 gives 1095 / 16 = 68, not
// 67.
long Macroblocks(int side) { return (side + 15) / 16; }

// FFmpeg reports errors as negative numbers, so 0 and positive results both pass. Returning true
// on failure lets callers chain steps with || and stop at the first that fails, with that step's
// text in `error`.
bool Failed(int code, const char* what, std::string* error) {
  if (code >= 0) return false;
  if (error) *error = std::string(what) + ": " + AvError(code);
  return true;
}

}  // namespace

std::string RefusedMp4Size(int width, int height, int fps) {
  // yuv420p keeps one chroma sample for each 2x2 pixels, which an odd side cannot fill. The test
  // for less than 2 also turns away zero and negative sides before they reach the macroblock sum.
  if (width < 2 || height < 2 || width % 2 || height % 2)
    return "H.264 in yuv420p needs even sides, not " + std::to_string(width) + "x" +
           std::to_string(height);
  // 720x1280 is 45 * 80 = 3600 macroblocks, and at 60 fps 216000 a second, which passes. 1080x1920
  // is 68 * 120 = 8160: it fits a picture, and at 30 fps (244800) the rate too, but not at 60
  // (489600).
  const long perPicture = Macroblocks(width) * Macroblocks(height);
  if (perPicture > kLevelMacroblocksPerPicture || perPicture * fps > kLevelMacroblocksPerSecond)
    return std::to_string(width) + "x" + std::to_string(height) + " at " + std::to_string(fps) +
           " fps is more than H.264 level 4.1 allows (" +
           std::to_string(kLevelMacroblocksPerPicture) + " macroblocks a picture, " +
           std::to_string(kLevelMacroblocksPerSecond) + " a second), which phones are sure to play";
  return "";
}

struct Mp4Encoder::State {
  Mp4Settings settings;
  av::OutputHandle format;
  av::CodecHandle video, audio;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  av::ScalerHandle toYuv;
  av::FrameHandle picture, sound;
  av::PacketHandle packet;
  // Also the next picture's timestamp, in units of 1/fps.
  int64_t pictures = 0;
  int64_t soundFrames = 0;  // sent to the encoder
  // Both always hold the same number of samples, one channel each.
  std::vector<float> left, right;  // waiting for a whole encoder frame
  bool headerWritten = false;
  bool finished = false;

  // Every packet the encoder has ready goes into the file.
  bool Drain(AVCodecContext* codec, AVStream* stream, std::string* error) {
    for (;;) {
      const int got = avcodec_receive_packet(codec, packet.get());
      // Both codes end the loop normally: EAGAIN means the encoder wants more input first, EOF
      // that it has been flushed and is empty.
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
      if (Failed(got, "the encoder failed", error)) return false;
      // A picture lasts until the next one; without it the last picture would have none and
      // the file would be a frame short.
      if (packet->duration == 0 && codec == video.get()) packet->duration = 1;
      // The muxer may replace the stream's time base when the header is written, so it is read
      // here for each packet. With 1/60 for the codec and 1/15360 for the stream, time 3 becomes
      // 768.
      av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      // The muxer takes over the packet's data and leaves the packet blank, so the same one serves
      // the next round without an unref. It may hold packets back to put sound and pictures in
      // time order.
      if (Failed(av_interleaved_write_frame(format.get(), packet.get()), "cannot write the file",
                 error))
        return false;
    }
  }

  bool SendSound(int frames, std::string* error) {
    if (frames == 0) return true;
    sound->nb_samples = frames;
    // The encoder may still hold the buffer of the frame sent before; this gives the frame a
    // buffer of its own before the samples are overwritten.
    if (Failed(av_frame_make_writable(sound.get()), "out of memory", error)) return false;
    std::copy_n(left.begin(), frames, reinterpret_cast<float*>(sound->data[0]));
    std::copy_n(right.begin(), frames, reinterpret_cast<float*>(sound->data[1]));
    left.erase(left.begin(), left.begin() + frames);
    right.erase(right.begin(), right.begin() + frames);
    // Counted in samples, matching the 1/kRate time base: frames of 1024 start at 0, 1024, 2048.
    sound->pts = soundFrames;
    soundFrames += frames;
    if (Failed(avcodec_send_frame(audio.get(), sound.get()), "the sound encoder failed", error))
      return false;
    return Drain(audio.get(), audioStream, error);
  }
};

// Defined here rather than in the header because the unique_ptr needs the complete State to
// destroy it.
Mp4Encoder::Mp4Encoder() = default;
Mp4Encoder::~Mp4Encoder() = default;

int64_t Mp4Encoder::pictures() const { return state_ ? state_->pictures : 0; }

bool Mp4Encoder::Open(const std::filesystem::path& file, const Mp4Settings& settings,
                      std::string* error) {
  if (std::string why = RefusedMp4Size(settings.width, settings.height, settings.fps);
      !why.empty()) {
    if (error) *error = why;
    return false;
  }
  // Built aside and moved into state_ only at the end, so a failure on the way frees it all and
  // leaves state_ as it was.
  auto s = std::make_unique<State>();
  s->settings = settings;
  AVFormatContext* format = nullptr;
  if (Failed(avformat_alloc_output_context2(&format, nullptr, "mp4", file.c_str()),
             "no MP4 writer", error))
    return false;
  s->format.reset(format);
  // Such a format stores the codec setup once in its header, not in the stream. The encoders must
  // know this before they are opened.
  const bool globalHeader = format->oformat->flags & AVFMT_GLOBALHEADER;

  // Asked for by name because the preset and crf options set below belong to libx264; another
  // H.264 encoder might not know them.
  const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
  const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!h264 || !aac) {
    if (error) *error = h264 ? "FFmpeg has no AAC encoder" : "FFmpeg has no libx264 encoder";
    return false;
  }
  s->video.reset(avcodec_alloc_context3(h264));
  s->audio.reset(avcodec_alloc_context3(aac));
  s->picture.reset(av_frame_alloc());
  s->sound.reset(av_frame_alloc());
  s->packet.reset(av_packet_alloc());
  if (!s->video || !s->audio || !s->picture || !s->sound || !s->packet) {
    if (error) *error = "out of memory";
    return false;
  }

  AVCodecContext* v = s->video.get();
  v->width = settings.width;
  v->height = settings.height;
  v->time_base = {1, settings.fps};
  v->framerate = {settings.fps, 1};
  v->pix_fmt = AV_PIX_FMT_YUV420P;
  v->gop_size = settings.fps * 2;  // a place to seek to every 2 s
  v->profile = FF_PROFILE_H264_HIGH;
  v->level = kLevel;
  v->rc_max_rate = static_cast<int64_t>(settings.maxKilobitsPerSecond) * 1000;
  // Two seconds at the highest rate: 10000 kbit/s gives a buffer of 20000000 bits.
  v->rc_buffer_size = settings.maxKilobitsPerSecond * 2000;
  // The converter below writes BT.601 at video range; say so, so that players convert back
  // with the same matrix.
  v->colorspace = AVCOL_SPC_SMPTE170M;
  v->color_range = AVCOL_RANGE_MPEG;
  v->color_primaries = AVCOL_PRI_BT709;
  v->color_trc = AVCOL_TRC_IEC61966_2_1;
  if (globalHeader) v->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  av_opt_set(v->priv_data, "preset", "veryfast", 0);
  av_opt_set(v->priv_data, "profile", "high", 0);
  av_opt_set_double(v->priv_data, "crf", settings.quality, 0);
  if (Failed(avcodec_open2(v, h264, nullptr), "the H.264 encoder did not open", error))
    return false;

  AVCodecContext* a = s->audio.get();
  a->sample_fmt = AV_SAMPLE_FMT_FLTP;
  a->sample_rate = PcmTrack::kRate;
  av_channel_layout_default(&a->ch_layout, PcmTrack::kChannels);
  a->bit_rate = kSoundKilobitsPerSecond * 1000;
  a->time_base = {1, PcmTrack::kRate};
  if (globalHeader) a->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (Failed(avcodec_open2(a, aac, nullptr), "the AAC encoder did not open", error)) return false;

  s->videoStream = avformat_new_stream(format, nullptr);
  s->audioStream = avformat_new_stream(format, nullptr);
  if (!s->videoStream || !s->audioStream) {
    if (error) *error = "out of memory";
    return false;
  }
  s->videoStream->time_base = v->time_base;
  s->audioStream->time_base = a->time_base;
  // Copied only after both encoders are open, since opening them is what fills in the codec setup
  // the header needs.
  if (Failed(avcodec_parameters_from_context(s->videoStream->codecpar, v), "no stream", error) ||
      Failed(avcodec_parameters_from_context(s->audioStream->codecpar, a), "no stream", error))
    return false;

  s->picture->format = AV_PIX_FMT_YUV420P;
  s->picture->width = settings.width;
  s->picture->height = settings.height;
  s->sound->format = AV_SAMPLE_FMT_FLTP;
  s->sound->sample_rate = PcmTrack::kRate;
  // The encoder chooses its frame size on opening; the buffer allocated below is sized by it.
  s->sound->nb_samples = a->frame_size;
  av_channel_layout_default(&s->sound->ch_layout, PcmTrack::kChannels);
  if (Failed(av_frame_get_buffer(s->picture.get(), 0), "out of memory", error) ||
      Failed(av_frame_get_buffer(s->sound.get(), 0), "out of memory", error))
    return false;
  s->toYuv.reset(sws_getContext(settings.width, settings.height, AV_PIX_FMT_RGBA, settings.width,
                                settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                nullptr, nullptr));
  if (!s->toYuv) {
    if (error) *error = "no converter to yuv420p";
    return false;
  }

  // Left until everything else is ready, so that an earlier failure neither creates the file nor
  // empties an existing one.
  if (Failed(avio_open(&format->pb, file.c_str(), AVIO_FLAG_WRITE), "cannot open the file", error))
    return false;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "movflags", "+faststart", 0);
  const int header = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (Failed(header, "cannot write the file", error)) return false;
  s->headerWritten = true;
  state_ = std::move(s);
  return true;
}

bool Mp4Encoder::AddPicture(const uint8_t* rgba, int stride, std::string* error) {
  if (!state_ || state_->finished) {
    if (error) *error = "the clip is not open";
    return false;
  }
  State& s = *state_;
  // The encoder can keep earlier pictures by reference while it looks ahead; converting into a
  // shared buffer would change them.
  if (Failed(av_frame_make_writable(s.picture.get()), "out of memory", error)) return false;
  const uint8_t* rows[1] = {rgba};
  const int strides[1] = {stride};
  sws_scale(s.toYuv.get(), rows, strides, 0, s.settings.height, s.picture->data,
            s.picture->linesize);
  // At 60 fps picture 90 is shown at 1.5 s. The count moves on even when the encoder then refuses
  // the picture.
  s.picture->pts = s.pictures++;
  if (Failed(avcodec_send_frame(s.video.get(), s.picture.get()), "the H.264 encoder failed",
             error))
    return false;
  return s.Drain(s.video.get(), s.videoStream, error);
}

bool Mp4Encoder::AddSound(const int16_t* samples, size_t frames, std::string* error) {
  if (!state_ || state_->finished) {
    if (error) *error = "the clip is not open";
    return false;
  }
  State& s = *state_;
  for (size_t i = 0; i < frames; ++i) {
    // Maps -32768 to -1 and 32767 to just under 1, the range the float encoder takes.
    s.left.push_back(samples[2 * i] / 32768.0f);
    s.right.push_back(samples[2 * i + 1] / 32768.0f);
  }
  const auto frameSize = static_cast<size_t>(s.audio->frame_size);
  // The encoder takes whole frames until the end, so the rest waits for the next call: with a
  // frame size of 1024, 2500 samples send two frames and keep 452.
  while (s.left.size() >= frameSize)
    if (!s.SendSound(static_cast<int>(frameSize), error)) return false;
  return true;
}

bool Mp4Encoder::Finish(std::string* error) {
  if (!state_ || state_->finished) {
    if (error) *error = "the clip is not open";
    return false;
  }
  State& s = *state_;
  // Set before the work, so a Finish that fails cannot be repeated and later additions are
  // refused.
  s.finished = true;
  // The last sound frame may be short.
  if (!s.SendSound(static_cast<int>(s.left.size()), error)) return false;
  // A null frame tells an encoder that no more input comes; draining then yields the packets it
  // was holding. Both must be emptied before the trailer, which indexes everything written.
  if (Failed(avcodec_send_frame(s.video.get(), nullptr), "the H.264 encoder failed", error) ||
      !s.Drain(s.video.get(), s.videoStream, error) ||
      Failed(avcodec_send_frame(s.audio.get(), nullptr), "the sound encoder failed", error) ||
      !s.Drain(s.audio.get(), s.audioStream, error))
    return false;
  if (Failed(av_write_trailer(s.format.get()), "cannot write the file", error)) return false;
  // A write that failed on the way shows as the file's error.
  const int written = s.format->pb->error;
  if (Failed(avio_closep(&s.format->pb), "cannot write the file", error)) return false;
  return !Failed(written, "cannot write the file", error);
}

}  // namespace eng
