#pragma once
// Lines of a stream with bounds on a line and on the whole, so that a stream with no end (a
// device, a pipe that never closes) or no newline stops at a clear limit instead of taking
// all memory. It reads only what the stream already holds, or one byte when it holds
// nothing, so a line typed at a terminal is handed over as soon as it ends.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace eng {

class LineReader {
 public:
  enum class Result { Line, End, LineTooLong, TooLarge };

  LineReader(std::istream& in, size_t maxLineBytes, uint64_t maxBytes);
  // The next line, without its newline. A last line without one counts.
  Result Next(std::string& line);
  // The number of the line last returned, or of the line a bound stopped.
  int lineNumber() const { return lineNumber_; }

 private:
  bool Fill();

  std::istream& in_;
  size_t maxLineBytes_;
  uint64_t maxBytes_;
  uint64_t bytes_ = 0;
  int lineNumber_ = 0;
  std::vector<char> buffer_;
  size_t begin_ = 0, end_ = 0;
};

}  // namespace eng
