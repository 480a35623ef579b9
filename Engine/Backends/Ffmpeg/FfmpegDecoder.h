#pragma once
// Decoding a clip's file with FFmpeg's libraries: its pictures one at a time, converted to
// RGBA, and its whole sound track at once, converted to the mixer's format. The video device
// runs these on its worker thread; nothing here is shared between threads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Engine/Audio/AudioDevice.h"
#include "Engine/Backends/Ffmpeg/AvHandles.h"

namespace eng {

// FFmpeg's text for an error code.
std::string AvError(int code);

// One stream of a file with its decoder; the file's other streams are discarded as read.
class StreamDecoder {
 public:
  // The best stream of `type` opened: false with `error` set when the file cannot be read,
  // false with `error` empty when it has no stream of that type.
  bool Open(const std::string& file, AVMediaType type, std::string* error);
  // 0 with the next decoded frame in frame() (the caller unrefs it), AVERROR_EOF after the
  // last, another negative code when the file cannot be decoded further.
  int Next();
  // To the key frame at or before `timestamp` (in the stream's time base); a negative code
  // when the file cannot seek.
  int SeekTo(int64_t timestamp);

  AVFrame* frame() const { return frame_.get(); }
  AVStream* stream() const { return format_->streams[stream_]; }
  AVFormatContext* format() const { return format_.get(); }
  AVCodecContext* codec() const { return codec_.get(); }

 private:
  // The file's bytes, read whole by the bounded reader, and FFmpeg's reader over them:
  // declared first so that they outlive the format that reads through them.
  static int ReadPacket(void* opaque, uint8_t* buffer, int size);
  static int64_t Seek(void* opaque, int64_t offset, int whence);
  struct Source {
    std::string bytes;
    size_t at = 0;
  };
  Source source_;
  av::IoHandle io_;
  av::FormatHandle format_;
  av::CodecHandle codec_;
  av::PacketHandle packet_;
  av::FrameHandle frame_;
  int stream_ = -1;
  bool flushed_ = false;  // the file was read to its end and the decoder told so
};

struct Picture {
  double pts = 0;  // seconds from the clip's first picture
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// A file's pictures in order, each with its time.
class PictureDecoder {
 public:
  // FFmpeg's converter to RGBA writes rows in blocks of this many pixels, which may pass a
  // row's end: pictures are converted into rows padded to it.
  static constexpr int kConverterBlock = 16;

  // "" when the file is open and has a picture stream.
  std::string Open(const std::string& file);
  // The next picture; false at the end, or on failure with `error` set.
  bool Next(Picture* out, std::string* error);
  // "" once the next picture is the one at or before `seconds`.
  std::string SeekTo(double seconds);

 private:
  bool Convert(Picture* out, std::string* error);

  StreamDecoder decoder_;
  av::ScalerHandle scaler_;
  std::vector<uint8_t> rows_;  // rows padded for the converter
  double timeBase_ = 1.0 / 1000;
  int64_t start_ = 0;  // time stamp of the first picture
  double frameSeconds_ = 1.0 / 30;
  double lastPts_ = -1;
};

// The whole sound track of a file, in the mixer's format; null when it has none. "" in
// `error` unless it could not be decoded.
std::shared_ptr<const PcmTrack> DecodeSoundTrack(const std::string& file, std::string* error);

}  // namespace eng
