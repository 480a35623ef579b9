#pragma once
// The background image file: one text, written as a [MS-NRBF] binary serialization stream
// whose root object is a string. Stored files depend on this layout byte for byte, so the
// writer must keep it:
//
//   00                     serialization header record
//   01 00 00 00            root object id 1
//   FF FF FF FF            header id -1
//   01 00 00 00 00 00 00 00  format version 1.0
//   06                     string object record
//   01 00 00 00            object id 1
//   <length>               UTF-8 byte count, 7 bits a byte, lowest first, 1 to 5 bytes
//   <bytes>                the text, UTF-8, no terminator
//   0B                     message end
//
// The file comes from disk and may hold anything, so the reader accepts only that shape.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// Files larger than this are damaged: the text is the name of a picture.
inline constexpr size_t kStringFileMaxBytes = 64 * 1024;

// The stream for `utf8`, or an empty string when it is not valid UTF-8 (the reader would
// refuse it) or too long for the length field.
std::string EncodeStringFile(std::string_view utf8);

// The root string of a stream: a serialization header, a string record whose object id is
// the header's root id, and a message end, with nothing after it. Anything else is refused
// with a short reason in *whyNot (when given).
std::optional<std::string> DecodeStringFile(std::string_view bytes, std::string* whyNot = nullptr);

// Atomic; false with an error logged when the text cannot be encoded or written, or when the
// file would be larger than kStringFileMaxBytes and so could not be read back.
bool SaveStringFile(const std::filesystem::path& file, std::string_view utf8);

enum class StringFileStatus { Missing, Ok, Damaged };

struct StringFileLoad {
  StringFileStatus status = StringFileStatus::Missing;
  std::string value;   // the text when Ok
  std::string reason;  // why, when Damaged
};

// Logs nothing: what a missing or damaged file means is the caller's to say.
StringFileLoad LoadStringFile(const std::filesystem::path& file);

}  // namespace eng
