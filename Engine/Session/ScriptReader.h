#pragma once
// Reads text in the script's form, one command a line: a line whose first word starts with
// '#' is a comment; words are separated by spaces and tabs and may be double-quoted (a
// backslash escapes a quote or a backslash inside quotes). Scripts use it, and so does data
// written in the same form, so that one reader's bounds and messages serve both.
//
// Reading is bounded: a line of at most kMaxLineBytes, at most kMaxScriptBytes in all, so
// that a name pointing at an endless file stops with a message instead of eating memory. A
// stream that fails to read is a failure, never the end.
#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "Engine/Storage/LineReader.h"
#include "Engine/Storage/RegularFile.h"

namespace eng {

// A whole word as a finite number; false for anything else.
bool ParseScriptNumber(const std::string& word, double& out);

class ScriptReader {
 public:
  static constexpr size_t kMaxLineBytes = 64 * 1024;
  static constexpr uint64_t kMaxScriptBytes = kScriptFileMaxBytes;

  // Reads `in` (kept by the caller while reading) from where it stands; `name` starts every
  // message.
  void Start(std::istream& in, std::string name);
  // The words of the next line that has any, blank lines and comments passed over. False at
  // the end with `why` empty, or when the text cannot be read or the line split, with `why`
  // set (the line is then line()).
  bool Next(std::vector<std::string>& words, std::string* why);
  // The line read last.
  int line() const { return line_; }
  // "name:LINE: why", with control bytes and invalid UTF-8 shown escaped.
  std::string MessageAt(int line, const std::string& why) const;

  // One line's words; false with `error` set when a quote is not closed.
  static bool SplitWords(const std::string& line, std::vector<std::string>& out,
                         std::string* error);

 private:
  // One raw line, without its end; false at the end or on failure (with `why`).
  bool ReadLine(std::string& line, std::string* why);

  std::istream* in_ = nullptr;
  std::optional<LineReader> lines_;
  std::string name_;
  int line_ = 0;
};

}  // namespace eng
