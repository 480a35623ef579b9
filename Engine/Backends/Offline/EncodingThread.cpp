/*
 * Passes pictures and sound from the frame loop to one encoding thread through a single queue,
 * guarded by one mutex. Open must come first, since it sets the height by which pictures are
 * copied. Finish encodes what is still queued, while destruction without it drops the queue; the
 * first error also empties it and turns later jobs away.
 */
#include "Engine/Backends/Offline/EncodingThread.h"

#include <utility>

namespace eng {

EncodingThread::~EncodingThread() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
    jobs_.clear();
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool EncodingThread::Open(const std::filesystem::path& file, const Mp4Settings& settings,
                          std::string* error) {
  if (!encoder_.Open(file, settings, error)) return false;
  settings_ = settings;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void EncodingThread::Queue(Job job) {
  std::unique_lock lock(mutex_);
  const bool picture = !job.rgba.empty();
  // Only pictures wait for room. An error ends the wait too, because pictures dropped from the
  // queue never lower the count.
  changed_.wait(lock, [&] {
    return !picture || waitingPictures_ < kMostWaitingPictures || !error_.empty();
  });
  if (!error_.empty() || closing_) return;
  if (picture) ++waitingPictures_;
  jobs_.push_back(std::move(job));
  lock.unlock();
  changed_.notify_all();
}

void EncodingThread::AddPicture(const uint8_t* rgba, int stride) {
  Job job;
  // Copies the encoded height only: of 1281 rows the last is left out.
  job.rgba.assign(rgba, rgba + static_cast<size_t>(stride) * settings_.height);
  job.stride = stride;
  Queue(std::move(job));
}

void EncodingThread::AddSound(std::vector<int16_t> samples) {
  if (samples.empty()) return;
  Job job;
  job.sound = std::move(samples);
  Queue(std::move(job));
}

bool EncodingThread::failed() const {
  std::lock_guard lock(mutex_);
  return !error_.empty();
}

void EncodingThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return !jobs_.empty() || closing_; });
    // Closing alone does not end the thread; queued jobs are encoded first.
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    std::string error;
    // Stereo values count in pairs: 1600 of them are 800 frames.
    const bool done = job.rgba.empty()
                          ? encoder_.AddSound(job.sound.data(), job.sound.size() / 2, &error)
                          : encoder_.AddPicture(job.rgba.data(), job.stride, &error);
    lock.lock();
    // Lowered after encoding, so the picture in hand is one of the four.
    if (!job.rgba.empty()) --waitingPictures_;
    if (!done && error_.empty()) {
      error_ = error;
      jobs_.clear();
    }
    changed_.notify_all();
  }
}

bool EncodingThread::Finish(std::string* error) {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  // The thread has been joined, so no lock is needed here.
  if (error_.empty()) encoder_.Finish(&error_);
  if (error && !error_.empty()) *error = error_;
  return error_.empty();
}

}  // namespace eng
