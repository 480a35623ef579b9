/*
 * Splits a stream into lines through a 64 KiB buffer. Next consumes the part of the buffer between
 * begin_ and end_ and calls Fill when it is used up, so a long line is joined from several fills,
 * while bytes_ counts what has been consumed across calls.
 */
#include "Engine/Storage/LineReader.h"

#include <algorithm>
#include <cstring>

namespace eng {

LineReader::LineReader(std::istream& in, size_t maxLineBytes, uint64_t maxBytes)
    : in_(in), maxLineBytes_(maxLineBytes), maxBytes_(maxBytes), buffer_(1 << 16) {}

bool LineReader::Fill() {
  std::streambuf* source = in_.rdbuf();
  if (!source) return false;
  begin_ = end_ = 0;
  const std::streamsize ready = source->in_avail();
  if (ready > 0) {
    const auto want = std::min(static_cast<std::streamsize>(buffer_.size()), ready);
    end_ = static_cast<size_t>(source->sgetn(buffer_.data(), want));
  } else if (ready == 0) {
    const int c = source->sbumpc();  // waits for the stream, or finds its end
    if (c != std::char_traits<char>::eof()) buffer_[end_++] = static_cast<char>(c);
  }
  return end_ > 0;
}

LineReader::Result LineReader::Next(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    // A stream that ends right after a newline gives End here, not one more empty line.
    if (begin_ == end_ && !Fill()) {
      if (!any) return Result::End;
      ++lineNumber_;
      return Result::Line;
    }
    any = true;
    const char* from = buffer_.data() + begin_;
    const size_t available = end_ - begin_;
    const void* newline = std::memchr(from, '\n', available);
    const size_t take =
        newline ? static_cast<size_t>(static_cast<const char*>(newline) - from) + 1 : available;
    // The newline counts toward the whole but not toward its line.
    const size_t text = newline ? take - 1 : take;
    // Both bounds are checked before the piece is consumed. With maxLineBytes_ at 3, "abc\n"
    // passes with 3 text bytes but adds 4 to bytes_.
    if (bytes_ + take > maxBytes_) {
      ++lineNumber_;
      return Result::TooLarge;
    }
    if (line.size() + text > maxLineBytes_) {
      ++lineNumber_;
      return Result::LineTooLong;
    }
    bytes_ += take;
    line.append(from, text);
    begin_ += take;
    if (newline) {
      ++lineNumber_;
      return Result::Line;
    }
  }
}

}  // namespace eng
