#include "Engine/Storage/BinaryStringFile.h"

#include <cstdint>
#include <limits>

#include "Engine/Core/Log.h"
#include "Engine/Core/Platform.h"
#include "Engine/Storage/AtomicFile.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Core/Utf8.h"

namespace eng {

namespace {
enum RecordType : unsigned char {
  kSerializationHeader = 0x00,
  kStringObject = 0x06,
  kMessageEnd = 0x0B,
};

constexpr std::int32_t kRootId = 1;
constexpr std::int32_t kHeaderId = -1;
constexpr std::int32_t kMajorVersion = 1;
constexpr std::int32_t kMinorVersion = 0;
// 5 groups of 7 bits hold any 32-bit length.
constexpr int kMostLengthBytes = 5;

void PutInt32(std::string& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) {
    out.push_back(static_cast<char>((bits >> shift) & 0xFF));
  }
}

void PutLength(std::string& out, std::uint32_t length) {
  while (length >= 0x80) {
    out.push_back(static_cast<char>((length & 0x7F) | 0x80));
    length >>= 7;
  }
  out.push_back(static_cast<char>(length));
}

// Reads forward through untrusted bytes; every read checks what remains first.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  size_t remaining() const { return bytes_.size() - at_; }

  bool Byte(unsigned char* out) {
    if (remaining() < 1) return false;
    *out = static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }

  bool Int32(std::int32_t* out) {
    if (remaining() < 4) return false;
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[at_++])) << (8 * i);
    }
    *out = static_cast<std::int32_t>(bits);
    return true;
  }

  // Empty reason on success.
  std::string Length(std::uint32_t* out) {
    std::uint64_t value = 0;
    for (int i = 0; i < kMostLengthBytes; ++i) {
      unsigned char byte = 0;
      if (!Byte(&byte)) return "truncated in the string length";
      value |= static_cast<std::uint64_t>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) {
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
          return "string length above 2^31-1";
        }
        *out = static_cast<std::uint32_t>(value);
        return {};
      }
    }
    return "string length longer than 5 bytes";
  }

  std::string_view Take(size_t count) {
    const std::string_view taken = bytes_.substr(at_, count);
    at_ += count;
    return taken;
  }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

std::optional<std::string> Refuse(std::string* whyNot, std::string reason) {
  if (whyNot) *whyNot = std::move(reason);
  return std::nullopt;
}
}  // namespace

std::string EncodeStringFile(std::string_view utf8) {
  if (!IsValidUtf8(utf8)) return {};
  if (utf8.size() > static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) return {};
  std::string out;
  out.reserve(23 + kMostLengthBytes + utf8.size());
  out.push_back(static_cast<char>(kSerializationHeader));
  PutInt32(out, kRootId);
  PutInt32(out, kHeaderId);
  PutInt32(out, kMajorVersion);
  PutInt32(out, kMinorVersion);
  out.push_back(static_cast<char>(kStringObject));
  PutInt32(out, kRootId);
  PutLength(out, static_cast<std::uint32_t>(utf8.size()));
  out.append(utf8);
  out.push_back(static_cast<char>(kMessageEnd));
  return out;
}

std::optional<std::string> DecodeStringFile(std::string_view bytes, std::string* whyNot) {
  if (bytes.empty()) return Refuse(whyNot, "empty");
  Reader reader(bytes);
  unsigned char record = 0;
  std::int32_t rootId = 0;
  std::int32_t headerId = 0;
  std::int32_t major = 0;
  std::int32_t minor = 0;
  if (!reader.Byte(&record) || record != kSerializationHeader) {
    return Refuse(whyNot, "not a serialization stream");
  }
  if (!reader.Int32(&rootId) || !reader.Int32(&headerId) || !reader.Int32(&major) ||
      !reader.Int32(&minor)) {
    return Refuse(whyNot, "truncated in the header");
  }
  // The header id carries no meaning for a reader and is not checked.
  if (major != kMajorVersion || minor != kMinorVersion) {
    return Refuse(whyNot, "format version " + std::to_string(major) + "." +
                              std::to_string(minor) + " instead of 1.0");
  }
  if (rootId <= 0) return Refuse(whyNot, "no root object");
  if (!reader.Byte(&record)) return Refuse(whyNot, "truncated after the header");
  if (record != kStringObject) {
    return Refuse(whyNot, "root is not a string (record type " + std::to_string(record) + ")");
  }
  std::int32_t objectId = 0;
  if (!reader.Int32(&objectId)) return Refuse(whyNot, "truncated in the string record");
  if (objectId != rootId) return Refuse(whyNot, "the string is not the root object");
  std::uint32_t length = 0;
  if (std::string reason = reader.Length(&length); !reason.empty()) {
    return Refuse(whyNot, std::move(reason));
  }
  if (length > reader.remaining()) return Refuse(whyNot, "string length beyond the end");
  const std::string_view text = reader.Take(length);
  if (!IsValidUtf8(text)) return Refuse(whyNot, "string is not valid UTF-8");
  if (!reader.Byte(&record) || record != kMessageEnd) {
    return Refuse(whyNot, "no message end after the string");
  }
  if (reader.remaining() != 0) return Refuse(whyNot, "bytes after the message end");
  return std::string(text);
}

bool SaveStringFile(const std::filesystem::path& file, std::string_view utf8) {
  const std::string bytes = EncodeStringFile(utf8);
  if (bytes.empty() || bytes.size() > kStringFileMaxBytes) {
    Log::Error("Could not write " + DisplayPath(file) + ": " +
               (IsValidUtf8(utf8) ? "the text is too long" : "the text is not valid UTF-8"));
    return false;
  }
  if (!WriteFileAtomically(file, bytes)) return false;
  CurrentPlatform().FlushStorage();
  return true;
}

StringFileLoad LoadStringFile(const std::filesystem::path& file) {
  FileRead read = ReadFileCapped(file, kStringFileMaxBytes);
  StringFileLoad result;
  switch (read.status) {
    case FileReadStatus::Missing: return result;
    case FileReadStatus::TooLarge:
    case FileReadStatus::Unreadable:
      result.status = StringFileStatus::Damaged;
      result.reason = std::move(read.error);
      return result;
    case FileReadStatus::Ok: break;
  }
  std::optional<std::string> value = DecodeStringFile(read.bytes, &result.reason);
  if (!value) {
    result.status = StringFileStatus::Damaged;
    return result;
  }
  result.status = StringFileStatus::Ok;
  result.value = std::move(*value);
  return result;
}

}  // namespace eng
