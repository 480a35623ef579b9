/*
 * Turns a text stream into the words of one command at a time. Next pulls raw lines through
 * ReadLine until one holds a command, and SplitWords cuts that line up. A false result carries its
 * meaning in `why`: empty for the end, a reason for a failure at line_.
 */
#include "Engine/Session/ScriptReader.h"

#include <cmath>
#include <cstdlib>

#include "Engine/Core/Utf8.h"

namespace eng {

bool ParseScriptNumber(const std::string& word, double& out) {
  if (word.empty()) return false;
  char* end = nullptr;
  out = std::strtod(word.c_str(), &end);
  // strtod stops at the first character it cannot use, so "1.5x" fails the end test, while "inf",
  // "nan" and an overflowing "1e999" are used up whole and fail isfinite. `out` is written even
  // then.
  return end == word.c_str() + word.size() && std::isfinite(out);
}

void ScriptReader::Start(std::istream& in, std::string name) {
  in_ = &in;
  lines_.emplace(in, kMaxLineBytes, kMaxScriptBytes);
  name_ = std::move(name);
  line_ = 0;
}

std::string ScriptReader::MessageAt(int line, const std::string& why) const {
  // The reason often quotes the line's own words, which go to a terminal as they are.
  return PrintableUtf8(name_ + ":" + std::to_string(line) + ": " + why);
}

bool ScriptReader::ReadLine(std::string& line, std::string* why) {
  line.clear();
  if (!in_ || !lines_) return false;
  const LineReader::Result read = lines_->Next(line);
  line_ = lines_->lineNumber();
  switch (read) {
    case LineReader::Result::Line: return true;
    case LineReader::Result::LineTooLong:
      *why = "the line is longer than " + std::to_string(kMaxLineBytes) + " bytes";
      return false;
    case LineReader::Result::TooLarge:
      *why = "the script is longer than " + std::to_string(kMaxScriptBytes) + " bytes";
      return false;
    case LineReader::Result::End: break;
  }
  // A read that failed is never the script's end.
  if (in_->bad()) {
    ++line_;
    *why = "the script could not be read";
  }
  return false;
}

bool ScriptReader::Next(std::vector<std::string>& words, std::string* why) {
  why->clear();
  words.clear();
  std::string line;
  while (ReadLine(line, why)) {
    // CRLF text leaves its '\r' here; kept, it would become part of the last word.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A '#' starts a comment only as the line's first word, so "#name" targets still work.
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (!SplitWords(line, words, why)) return false;
    if (!words.empty()) return true;
  }
  return false;
}

bool ScriptReader::SplitWords(const std::string& line, std::vector<std::string>& out,
                              std::string* error) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    // A quote opens only at a word's start: a"b c" gives the two words a"b and c". The closing
    // quote ends the word, and "" gives an empty one.
    if (line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        // Before any other character a backslash stays as written.
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
          arg += line[i++];
        else
          arg += c;
      }
      if (!closed) {
        *error = "a quoted argument is not closed";
        return false;
      }
    } else {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') arg += line[i++];
    }
    out.push_back(std::move(arg));
  }
  return true;
}

}  // namespace eng
