// The page's copies of the sounds (MP3) and videos (MP4) in the built tree, read back with
// FFmpeg's libraries: every sound decodes to its WAV after exactly the lead-in web.json
// records, and every video is the H.264/AAC MP4 a phone plays, its sound where the WebM has it.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "MediaDecode.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

json Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return json::parse(s.str(), nullptr, false);
}

// path -> {web.json's entry, the index's entry}
std::map<std::string, std::pair<json, json>> Media(const fs::path& root) {
  std::map<std::string, std::pair<json, json>> out;
  const json list = Read(root / "web.json"), index = Read(root / "index.json");
  if (!list.is_object() || !index.is_object()) return out;
  for (const json& e : list["media"]) out[e.value("path", "")].first = e;
  for (const json& e : index["resources"]) {
    if (auto it = out.find(e.value("path", "")); it != out.end()) it->second.second = e;
  }
  return out;
}

const fs::path kRoot = RISEEYE_RESOURCE_DIR;

int IndexedOfKind(const std::string& kind) {
  int count = 0;
  const json index = Read(kRoot / "index.json");
  if (index.is_object() && index.contains("resources")) {
    for (const json& e : index["resources"]) count += e.value("kind", "") == kind ? 1 : 0;
  }
  return count;
}

TEST(WebMedia, EverySoundDecodesToItsWavAfterTheRecordedLeadIn) {
  int sounds = 0;
  for (const auto& [path, entries] : Media(kRoot)) {
    const auto& [web, indexed] = entries;
    if (indexed.value("kind", "") != "audio") continue;
    SCOPED_TRACE(path);
    ++sounds;
    const auto mp3 = contentcheck::DecodeSound(kRoot / web.value("web", ""));
    const auto wav = contentcheck::DecodeSound(kRoot / web.value("file", ""));
    ASSERT_TRUE(mp3 && wav);
    ASSERT_EQ(mp3->rate, 22050);
    // LAME's lead-in of one granule (576 samples) and an MP3 decoder's delay (529).
    const double lead = web.value("lead", -1.0);
    EXPECT_NEAR(lead * mp3->rate, 576 + 529, 1e-6);
    EXPECT_GE(mp3->mono.size(), 1105 + wav->mono.size()) << "the decoded sound ends early";
    const contentcheck::Alignment at = contentcheck::Align(wav->mono, mp3->mono, 1105 - 8, 1105 + 8);
    EXPECT_EQ(at.lag, 1105);
    // 40 kb/s keeps a tone's wave but only the colour of a noise: such sounds leave about a
    // fifth of their energy over; a wrong sound or place leaves about all of it, or twice.
    EXPECT_LT(at.residue, 0.4) << "the MP3 does not sound like its WAV";
    EXPECT_DOUBLE_EQ(web.value("length", -1.0), indexed.value("length", -2.0));
  }
  // Every sound of the tree (423 today).
  EXPECT_EQ(sounds, IndexedOfKind("audio"));
  EXPECT_GT(sounds, 0);
}

TEST(WebMedia, EveryVideoIsMainProfileH264IndexFirstWithItsSoundWhereTheWebmHasIt) {
  int videos = 0, withSound = 0;
  for (const auto& [path, entries] : Media(kRoot)) {
    const auto& [web, indexed] = entries;
    if (indexed.value("kind", "") != "video") continue;
    SCOPED_TRACE(path);
    ++videos;
    const fs::path mp4 = kRoot / web.value("web", ""), webm = kRoot / web.value("file", "");
    const contentcheck::Mp4Facts facts = contentcheck::ReadMp4(mp4);
    ASSERT_EQ(facts.problem, "");
    EXPECT_EQ(facts.videoCodec, "h264");
    EXPECT_EQ(facts.profile, 77) << "main";
    EXPECT_TRUE(facts.yuv420p);
    EXPECT_FALSE(facts.reorders);
    EXPECT_TRUE(facts.indexFirst) << "the moov box must come before the pictures";
    EXPECT_EQ(facts.fps, 30);
    EXPECT_EQ(facts.frames, std::lround(indexed.value("length", 0.0) * 30));
    EXPECT_EQ(web.value("lead", -1.0), 0.0);
    const auto opus = contentcheck::DecodeSound(webm);
    if (!opus) {
      EXPECT_EQ(facts.audioCodec, "") << "a silent WebM has a silent MP4";
      continue;
    }
    ++withSound;
    EXPECT_EQ(facts.audioCodec, "aac");
    const auto aac = contentcheck::DecodeSound(mp4);
    ASSERT_TRUE(aac);
    ASSERT_EQ(aac->rate, 48000);
    // Both containers skip their encoder's lead-in (AAC's 1024 samples, Opus's 312): the
    // sound starts with the pictures, give or take a sample (21 µs) of rounding.
    const contentcheck::Alignment at = contentcheck::Align(opus->mono, aac->mono, -8, 8);
    EXPECT_LE(std::abs(at.lag), 1);
    EXPECT_LT(at.residue, 0.4);
    EXPECT_GE(aac->mono.size(), static_cast<size_t>(indexed.value("length", 0.0) * 48000));
  }
  EXPECT_EQ(videos, IndexedOfKind("video"));  // 134 today
  EXPECT_GT(withSound, 0);
}

}  // namespace
