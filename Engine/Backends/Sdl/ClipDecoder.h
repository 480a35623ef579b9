#pragma once
// Decodes sound files into the mixer's format on a thread of its own, so that no frame of the
// app waits for a decode: files are asked for ahead of their first play (every clip as the
// resources load it) and taken when done. The thread keeps the normal priority: a play may
// wait for its decode, and at the lowest one a busy machine starved it for seconds.
//
// Order: files decode in the order they are asked for, except that a file asked for urgently
// (a play that waits for it) goes before every file not yet begun. A file is decoded once.
//
// Limits: the mixer must stay open while the decoder lives (decoding converts to its format).
// Calls from one thread only (the frame loop's). Depends on SDL2_mixer.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct Mix_Chunk;
struct SDL_Thread;

namespace eng {

class ClipDecoder {
 public:
  // A decoded file (`chunk` set, owned by the taker from then on) or the reason it failed.
  struct Done {
    std::string file;
    Mix_Chunk* chunk = nullptr;
    std::string error;
  };
  // Decodes one file; null with the reason in `error` when it cannot be decoded. Called on
  // the decoder's thread.
  using Decode = std::function<Mix_Chunk*(const std::string& file, std::string* error)>;

  explicit ClipDecoder(Decode decode);
  // Ends after the file in hand; decoded files not taken are freed.
  ~ClipDecoder();
  ClipDecoder(const ClipDecoder&) = delete;
  ClipDecoder& operator=(const ClipDecoder&) = delete;

  // Asks for `file` unless it was asked for already.
  void Request(const std::string& file, bool urgent = false);
  // Blocks until `file` (asked for first if it was not, urgently) is decoded or failed.
  void WaitFor(const std::string& file);
  // What finished since the last call, in the order it finished.
  std::vector<Done> TakeFinished();
  // Files asked for and not yet taken.
  int Outstanding() const;

 private:
  void Run();

  Decode decode_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;   // the thread: work or the end
  std::condition_variable ready_;  // a waiter: something finished
  std::deque<std::string> queue_;
  std::set<std::string> asked_;
  std::set<std::string> unfinished_;  // asked for, not yet decoded (queued or in hand)
  std::vector<Done> finished_;
  int outstanding_ = 0;
  bool ending_ = false;
  SDL_Thread* thread_ = nullptr;
};

// Decodes a sound file into the mixer's format through the engine's bounded reader (a pipe or
// /dev/zero in a sound's place is refused at once instead of blocking or reading for ever),
// with the header's sample rate checked before the mixer sizes its resampling by it.
Mix_Chunk* DecodeSoundFile(const std::string& file, std::string* error);

}  // namespace eng
