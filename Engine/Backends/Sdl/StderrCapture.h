#pragma once
// Holds what libraries write to standard error while it lives. The sound library's drivers
// print their own lines when there is no sound card (eight of them from ALSA alone), ahead
// of the app's one warning; held here, the app says it once in its own words and can quote
// the library's last line as the reason.
//
// Limits: process-wide (file descriptor 2), so only for a moment when no other thread
// writes there, such as opening a device at start. Depends on POSIX.
#include <string>

namespace eng {

class StderrCapture {
 public:
  StderrCapture();
  // Gives standard error back; what was held is dropped unless taken.
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // The last line written so far that is not empty (at most 200 bytes of it).
  std::string LastLine();

 private:
  int saved_ = -1;  // the real standard error while held
  int held_ = -1;   // an unnamed file that takes what is written
};

}  // namespace eng
