// The background image file codec, and the UTF-8 checks it and the JSON writing stand on.
// The decoder reads untrusted bytes: every damaged input is decoded from an exactly sized
// heap copy, so that the sanitizers see any read past its end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Storage/BinaryStringFile.h"
#include "Engine/Core/JsonText.h"
#include "Engine/Core/Utf8.h"

namespace eng {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out.push_back(static_cast<char>(v));
  return out;
}

const std::string kBg1 = Bytes({0x00, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF,
                                0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06,
                                0x01, 0x00, 0x00, 0x00, 0x03, 0x62, 0x67, 0x31, 0x0B});

// The 22 bytes before the length of a file that the app wrote.
std::string Prefix() { return kBg1.substr(0, 22); }

struct Decoded {
  std::optional<std::string> value;
  std::string whyNot;
};

Decoded DecodeExact(const std::string& bytes) {
  auto copy = std::make_unique<char[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), copy.get());
  Decoded result;
  result.value = DecodeStringFile(std::string_view(copy.get(), bytes.size()), &result.whyNot);
  return result;
}

TEST(StorageCodec, WritesTheBg1FileByteForByte) {
  EXPECT_EQ(EncodeStringFile("bg1"), kBg1);
  EXPECT_EQ(DecodeStringFile(kBg1), "bg1");
}

TEST(StorageCodec, LengthPrefixGrowsAtEachSevenBits) {
  struct Case {
    std::string text;
    std::string length;
  };
  const Case cases[] = {
      {"", Bytes({0x00})},
      {std::string(127, 'a'), Bytes({0x7F})},
      {std::string(128, 'a'), Bytes({0x80, 0x01})},
      // 200 bytes of 100 two-byte characters: the length counts bytes, not characters.
      {[] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += "\xC3\xA9";
         return s;
       }(),
       Bytes({0xC8, 0x01})},
      {std::string(16383, 'a'), Bytes({0xFF, 0x7F})},
      {std::string(16384, 'a'), Bytes({0x80, 0x80, 0x01})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    const std::string file = EncodeStringFile(c.text);
    EXPECT_EQ(file, Prefix() + c.length + c.text + "\x0B");
    EXPECT_EQ(DecodeExact(file).value, c.text);
  }
}

TEST(StorageCodec, RoundTripsAnyValidText) {
  const std::string texts[] = {"sky", "sky.night", "夜空", "\xF0\x9F\x8C\x99 moon",
                               std::string("a\0b", 3)};
  for (const std::string& text : texts) {
    EXPECT_EQ(DecodeExact(EncodeStringFile(text)).value, text);
  }
}

TEST(StorageCodec, RefusesToEncodeWhatItCouldNotReadBack) {
  EXPECT_EQ(EncodeStringFile("bg\xFF"), "");
}

TEST(StorageCodec, RefusesEveryTruncation) {
  for (size_t size = 0; size < kBg1.size(); ++size) {
    SCOPED_TRACE(size);
    const Decoded decoded = DecodeExact(kBg1.substr(0, size));
    EXPECT_FALSE(decoded.value);
    EXPECT_FALSE(decoded.whyNot.empty());
  }
}

TEST(StorageCodec, RefusesDamagedAndForeignStreams) {
  std::string otherRoot = kBg1;
  otherRoot[1] = 0x02;  // root id 2, string id 1
  std::string stringId2 = kBg1;
  stringId2[18] = 0x02;
  std::string noRoot = kBg1;
  noRoot[1] = 0x00;
  noRoot[18] = 0x00;
  std::string version2 = kBg1;
  version2[9] = 0x02;
  std::string classRoot = kBg1;
  classRoot[17] = 0x01;  // a class record where the string should be
  const std::string end = "bg1\x0B";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"not a header", "\x01" + kBg1.substr(1)},
      {"version 2.0", version2},
      {"root is a class", classRoot},
      {"string is not the root", otherRoot},
      {"string id differs", stringId2},
      {"no root object", noRoot},
      {"length beyond the end", Prefix() + Bytes({0x10}) + end},
      {"length 2^31-1 with 4 bytes left", Prefix() + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x07}) + end},
      {"length 2^31", Prefix() + Bytes({0x80, 0x80, 0x80, 0x80, 0x08}) + end},
      {"length 2^32-1", Prefix() + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}) + end},
      {"6-byte length", Prefix() + Bytes({0x83, 0x80, 0x80, 0x80, 0x80, 0x00}) + end},
      {"no message end", kBg1.substr(0, 26) + "\x0C"},
      {"trailing garbage", kBg1 + '\0'},
      {"a second message", kBg1 + kBg1},
      {"invalid UTF-8", Prefix() + Bytes({0x03, 0x62, 0xFF, 0x31, 0x0B})},
      {"overlong UTF-8", Prefix() + Bytes({0x02, 0xC0, 0xAF, 0x0B})},
      {"UTF-16 surrogate", Prefix() + Bytes({0x03, 0xED, 0xA0, 0x80, 0x0B})},
      {"cut UTF-8 sequence", Prefix() + Bytes({0x02, 0x62, 0xE5, 0x0B})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = DecodeExact(c.bytes);
    EXPECT_FALSE(decoded.value) << *decoded.value;
    EXPECT_FALSE(decoded.whyNot.empty());
  }
}

TEST(StorageCodec, Utf8ChecksAtTheEdgesOfTheRanges) {
  struct Case {
    std::string text;
    bool valid;
    std::string printable;
  };
  const Case cases[] = {
      {"plain", true, "plain"},
      {"\xC2\x80", true, "\xC2\x80"},                   // U+0080, first two-byte
      {"\xC1\xBF", false, "\\xC1\\xBF"},               // overlong U+007F
      {"\xE0\x9F\xBF", false, "\\xE0\\x9F\\xBF"},      // overlong U+07FF
      {"\xED\x9F\xBF", true, "\xED\x9F\xBF"},           // U+D7FF, last before surrogates
      {"\xED\xA0\x80", false, "\\xED\\xA0\\x80"},      // U+D800
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},   // U+10FFFF
      {"\xF4\x90\x80\x80", false, "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
      {"a\x80z", false, "a\\x80z"},                    // stray continuation byte
      {"a\xE5\x9C", false, "a\\xE5\\x9C"},             // sequence cut by the end
      {"a\x1B[2J\tb\x7F", true, "a\\x1B[2J\\x09b\\x7F"},  // control bytes: shown, not sent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(PrintableUtf8(c.text));
    EXPECT_EQ(IsValidUtf8(c.text), c.valid);
    EXPECT_EQ(PrintableUtf8(c.text), c.printable);
    EXPECT_TRUE(IsValidUtf8(PrintableUtf8(c.text)));
    // As JSON (a trace line, a snapshot): valid text as it is, each bad byte as U+FFFD.
    const auto back = nlohmann::json::parse(JsonText({{"text", c.text}}), nullptr, false);
    ASSERT_TRUE(back.is_object());
    const std::string written = back["text"];
    EXPECT_TRUE(IsValidUtf8(written));
    if (c.valid)
      EXPECT_EQ(written, c.text);
    else
      EXPECT_NE(written.find("\xEF\xBF\xBD"), std::string::npos) << written;
  }
}

}  // namespace
}  // namespace eng
