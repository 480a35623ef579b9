#pragma once
// The clip's encoder on a thread of its own, so that the frame loop draws the next frame while
// the last one is encoded. What is handed over is queued (a few pictures at most: a frame loop
// that is faster than the encoder waits for it) and encoded in the order given.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Backends/Ffmpeg/Mp4Encoder.h"

namespace eng {

class EncodingThread {
 public:
  static constexpr size_t kMostWaitingPictures = 4;

  EncodingThread() = default;
  ~EncodingThread();
  EncodingThread(const EncodingThread&) = delete;
  EncodingThread& operator=(const EncodingThread&) = delete;

  // Opens the encoder (on the caller's thread, so that a refusal is known at once) and starts
  // the thread.
  bool Open(const std::filesystem::path& file, const Mp4Settings& settings, std::string* error);
  // A picture of the settings' size: rows from the top, `stride` bytes apart.
  void AddPicture(const uint8_t* rgba, int stride);
  void AddSound(std::vector<int16_t> samples);
  // False once the encoder met an error (the frame loop can stop early).
  bool failed() const;
  // Encodes what is queued and finishes the file; false with the first error met.
  bool Finish(std::string* error);

 private:
  struct Job {
    std::vector<uint8_t> rgba;
    int stride = 0;
    std::vector<int16_t> sound;
  };
  void Run();
  void Queue(Job job);

  Mp4Encoder encoder_;
  Mp4Settings settings_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  size_t waitingPictures_ = 0;
  bool closing_ = false;
  std::string error_;
  std::thread thread_;
};

}  // namespace eng
