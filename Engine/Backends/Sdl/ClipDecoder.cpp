/*
 * Decodes sound files on one background thread: Request queues a name, Run decodes it with the
 * lock released, and TakeFinished hands over the results. A name stays in asked_ for good, so a
 * failed file is not tried again either. WaitFor only blocks until the result is there; the caller
 * still has to take it.
 */
#include "Engine/Backends/Sdl/ClipDecoder.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <utility>

#include "Engine/Backends/Sdl/SoundDecode.h"
#include "Engine/Resources/DamagedFile.h"
#include "Engine/Storage/RegularFile.h"

namespace eng {

ClipDecoder::ClipDecoder(Decode decode) : decode_(std::move(decode)) {
  // An SDL thread, so that SDL frees what it keeps for the thread (its error text) at its end.
  thread_ = SDL_CreateThread(
      [](void* self) {
        static_cast<ClipDecoder*>(self)->Run();
        return 0;
      },
      "clip decoder", this);
}

ClipDecoder::~ClipDecoder() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    queue_.clear();
  }
  wake_.notify_all();
  if (thread_) SDL_WaitThread(thread_, nullptr);
  // Read without the lock, as the thread has ended; a file that was in hand at the end has been
  // added here by then.
  for (Done& done : finished_)
    if (done.chunk) Mix_FreeChunk(done.chunk);
}

void ClipDecoder::Request(const std::string& file, bool urgent) {
  if (!thread_) {
    // No thread to be had: decoded here, as before there was one.
    std::lock_guard lock(mutex_);
    // unfinished_ is left alone on this path, so WaitFor returns without blocking.
    if (!asked_.insert(file).second) return;
    ++outstanding_;
    Done done{file, nullptr, ""};
    done.chunk = decode_(file, &done.error);
    finished_.push_back(std::move(done));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (asked_.insert(file).second) {
      unfinished_.insert(file);
      ++outstanding_;
      // The latest urgent file goes first: with a, b, c queued, urgent c gives c, a, b, and urgent
      // b after it gives b, c, a.
      if (urgent)
        queue_.push_front(file);
      else
        queue_.push_back(file);
    } else if (urgent) {
      // Still waiting its turn: it goes first. Begun or done: nothing to move.
      auto it = std::find(queue_.begin(), queue_.end(), file);
      if (it == queue_.end()) return;
      queue_.erase(it);
      queue_.push_front(file);
    } else {
      return;
    }
  }
  wake_.notify_one();
}

void ClipDecoder::WaitFor(const std::string& file) {
  Request(file, true);
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !unfinished_.contains(file); });
}

std::vector<ClipDecoder::Done> ClipDecoder::TakeFinished() {
  std::lock_guard lock(mutex_);
  // With five files asked for and two finished, three remain; failed files count as finished.
  outstanding_ -= static_cast<int>(finished_.size());
  return std::exchange(finished_, {});
}

int ClipDecoder::Outstanding() const {
  std::lock_guard lock(mutex_);
  return outstanding_;
}

void ClipDecoder::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
    // Tested before the queue, so ending never starts another decode.
    if (ending_) return;
    std::string file = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    Done done{file, nullptr, ""};
    done.chunk = decode_(file, &done.error);
    lock.lock();
    // Erased under the same lock that adds the result, so a waiter that wakes finds it ready to
    // take.
    unfinished_.erase(file);
    finished_.push_back(std::move(done));
    ready_.notify_all();
  }
}

// Returns either a chunk the caller must free or null with a reason, whether the reading or the
// decoding failed.
Mix_Chunk* DecodeSoundFile(const std::string& file, std::string* error) {
  const auto refuse = [error](std::string why) -> Mix_Chunk* {
    if (error) *error = std::move(why);
    return nullptr;
  };
  const FileRead read = ReadRegularFile(file, kSoundFileMaxBytes);
  if (read.status != FileReadStatus::Ok)
    return refuse(read.status == FileReadStatus::Missing ? "no such file" : read.error);
  std::string why;
  Mix_Chunk* chunk = DecodeSound(read.bytes, &why);
  return chunk ? chunk : refuse(std::move(why));
}

}  // namespace eng
