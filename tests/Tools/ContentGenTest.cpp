// The content generator: the built tree agrees with its index, runs are deterministic and
// incremental, the tables decide which resources exist, bad input fails without leaving an
// index that disagrees with the files, and the no-speech and no-font fallbacks work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "ContentGen/Files.h"
#include "ContentGen/Font.h"
#include "ContentGen/Generator.h"
#include "ContentGen/Json.h"
#include "ContentGen/Synth.h"
#include "ContentGen/Wav.h"
#include "ContentIndexCheck.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

namespace fs = std::filesystem;
using contentgen::json;

std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void Put(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// path -> index entry
std::map<std::string, json> Index(const fs::path& root) {
  std::map<std::string, json> out;
  const json index = json::parse(Slurp(root / "index.json"), nullptr, false);
  if (index.is_object() && index.contains("resources")) {
    for (const json& e : index["resources"]) out[e["path"].get<std::string>()] = e;
  }
  return out;
}

std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).generic_string()] = Slurp(e.path());
  }
  return files;
}

TEST(ContentTree, BuiltTreeAgreesWithItsIndexAndHoldsWhatTheTimelinesNeed) {
  const fs::path root = RISEEYE_RESOURCE_DIR;
  const std::vector<std::string> problems = contentcheck::IndexDisagreements(root);
  for (const std::string& p : problems) ADD_FAILURE() << p;
  ASSERT_TRUE(problems.empty());

  // Lengths the behaviours wait on, and the holes left on purpose. -1: must be absent.
  struct Expect {
    const char* path;
    double min, max;
  };
  const Expect expected[] = {
      {"Audio/VessaRise", 6.5, 6.5},
      {"Audio/touch", 0.42, 0.42},
      {"Audio/wait/wait1", 3.0, 3.68},
      {"Audio/wait/waitz2", 1.8, 2.4},
      {"Audio/wait/waitsy", 1.6, 2.12},
      {"Audio/wait/waityx", 1.6, 2.065},
      {"Audio/wait/waitu", 1.3, 1.788},
      {"Audio/wait/wait3", 3.3, 3.925},
      {"Audio/wait/waitremix", 3.4, 4.0},
      {"Audio/Name/marid", 0.5, 1.2},
      {"Audio/Skill/Marid21Quill", 1, 5},
      {"Audio/Skill/MaridBrantSorel", 1, 5},
      {"Audio/Skill/IstrenJovelEcho", -1, -1},
      {"Audio/Skill/8Circle", -1, -1},
      {"Video/MaridQuill", 1, 3},
      {"Video/rildenTamrelRally", -1, -1},
      {"Video/Kaelo", 1, 3},
      {"Video/RandomScene", 1, 3},
      {"Image/Skill/KaeloSkill2", 0, 0},
      {"Image/Skill/KaeloSkill3", -1, -1},
      {"Image/Skill/KaeloPelioRiseSkill1", -1, -1},
      {"Image/background/sky.night", 0, 0},
  };
  const std::map<std::string, json> index = Index(root);
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.path);
    auto it = index.find(e.path);
    if (e.min < 0) {
      EXPECT_EQ(it, index.end()) << "left out on purpose";
      continue;
    }
    ASSERT_NE(it, index.end());
    if (e.max > 0) {
      EXPECT_GE(it->second["length"].get<double>(), e.min);
      EXPECT_LE(it->second["length"].get<double>(), e.max);
    }
  }
}

// A data folder with the real content.json and small tables of its own, and a subset of the
// resources that still has every kind, spoken lines and videos.
class Generator : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir_ = fs::temp_directory_path() / ("contentgen-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "data");
    fs::copy_file(fs::path(RISEEYE_SOURCE_DIR) / "Assets/Data/content.json",
                  data() / "content.json");
    roster_ = json::parse(R"({"groups": [[
      {"key": "marid", "lightColor": "red", "eyeColor": "blue", "words": "Stand tall.",
       "noTrans": false, "noTransInSolo": false, "haveVideo": true},
      {"key": "quill", "lightColor": "blue", "eyeColor": "white", "words": "",
       "noTrans": true, "noTransInSolo": false, "haveVideo": false}],
      [{"key": "brant", "lightColor": "orange", "eyeColor": "yellow", "words": "Iron holds.",
       "noTrans": false, "noTransInSolo": true, "haveVideo": false}]]})");
    WriteRoster();
    Put(data() / "combinations.json", R"({"rows": [
      {"keys": ["marid", "quill"], "combination": "MaridQuill"},
      {"keys": ["istren", "Jovel"], "combination": "IstrenJovelEcho"},
      {"keys": ["brant", "sorel", "marid"], "combination": "MaridBrantSorel"}]})");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path data() const { return dir_ / "data"; }
  void WriteRoster() { Put(data() / "roster.json", roster_.dump()); }

  int Generate(const fs::path& out, contentgen::Summary* summary = nullptr,
               std::vector<std::string> only = kSubset) {
    contentgen::Options o;
    o.data = data();
    o.out = out;
    o.only = std::move(only);
    std::ostringstream messages;
    const int status = contentgen::Run(o, messages, errors_, summary);
    return status;
  }

  static inline const std::vector<std::string> kSubset = {"Audio/Name/",
                                                          "Audio/Word/",
                                                          "Audio/TransP/",
                                                          "Audio/Skill/",
                                                          "Image/Card/",
                                                          "Image/UI/Play",
                                                          "Image/Skill/KaeloSkill",
                                                          "Video/marid",
                                                          "Video/quill",
                                                          "Video/MaridQuill",
                                                          "Data/"};
  fs::path dir_;
  json roster_;
  std::ostringstream errors_;
};

TEST_F(Generator, SameBytesEveryRunAndNothingToDoTheSecondTime) {
  contentgen::Summary first, again;
  ASSERT_EQ(Generate(dir_ / "a", &first), 0) << errors_.str();
  ASSERT_EQ(Generate(dir_ / "b"), 0) << errors_.str();
  EXPECT_GT(first.made, 15);
  EXPECT_EQ(first.kept, 0);

  const auto a = Tree(dir_ / "a"), b = Tree(dir_ / "b");
  ASSERT_EQ(a.size(), b.size());
  for (const auto& [file, bytes] : a) {
    auto other = b.find(file);
    ASSERT_NE(other, b.end()) << file;
    EXPECT_TRUE(bytes == other->second) << file << " differs between two runs";
  }
  EXPECT_EQ(contentcheck::IndexDisagreements(dir_ / "a"), std::vector<std::string>{});

  ASSERT_EQ(Generate(dir_ / "a", &again), 0);
  EXPECT_EQ(again.made, 0);
  EXPECT_EQ(again.kept, first.made);
  EXPECT_TRUE(Tree(dir_ / "a") == a);
}

TEST_F(Generator, TheTablesDecideWhichResourcesExist) {
  ASSERT_EQ(Generate(dir_ / "out"), 0) << errors_.str();
  const std::map<std::string, json> index = Index(dir_ / "out");
  const std::pair<const char*, bool> cases[] = {
      {"Audio/Word/marid", true},
      {"Audio/Word/quill", false},  // empty words
      {"Audio/TransP/maridtrans", true},
      {"Audio/TransP/quilltrans", false},  // noTrans
      {"Audio/TransP/branttrans", true},   // noTransInSolo matters only to the roll call
      {"Video/marid", true},
      {"Video/maridSkill", true},  // haveVideo
      {"Video/quill", false},
      {"Video/quillSkill", false},
      {"Audio/Skill/quillSkill", true},
      {"Audio/Skill/MaridQuill", true},
      {"Audio/Skill/MaridBrantSorel", true},
      {"Audio/Skill/IstrenJovelEcho", false},  // left out on purpose
      {"Video/MaridQuill", true},
      {"Image/Card/brant", true},
      {"Image/Skill/KaeloSkill1", true},
      {"Image/Skill/KaeloSkill3", false},  // the gap
      {"Image/Skill/KaeloSkill4", true},
      {"Data/roster", true},
  };
  for (const auto& [path, present] : cases) EXPECT_EQ(index.count(path), present ? 1u : 0u) << path;
  EXPECT_EQ(Slurp(dir_ / "out/Data/roster.json"), Slurp(data() / "roster.json"));
}

TEST_F(Generator, AChangedTableRemakesOnlyWhatChangedAndRemovesWhatWentAway) {
  const fs::path out = dir_ / "out";
  ASSERT_EQ(Generate(out), 0) << errors_.str();
  const auto before = Tree(out);
  // The manifest is a file like any other: an entry naming a file outside the tree is
  // never removed.
  Put(dir_ / "victim.wav", "keep me");
  json manifest = json::parse(Slurp(out / "manifest.json"));
  manifest["resources"]["Audio/Outside"] = {
      {"file", "../victim.wav"}, {"hash", "0"}, {"kind", "audio"}, {"size", 7}};
  Put(out / "manifest.json", manifest.dump());

  roster_["groups"][0][0]["words"] = "";                        // marid's word goes away
  roster_["groups"][0][1]["words"] = "Every line comes true.";  // quill gets one
  WriteRoster();
  contentgen::Summary s;
  ASSERT_EQ(Generate(out, &s), 0) << errors_.str();
  // The new word, and the copied roster itself.
  EXPECT_EQ(s.made, 2);
  EXPECT_EQ(s.removed, 1);
  EXPECT_FALSE(fs::exists(out / "Audio/Word/marid.wav"));
  EXPECT_FALSE(fs::exists(out / "Audio/Word/marid.mp3")) << "the page's copy goes with it";
  EXPECT_TRUE(fs::exists(out / "Audio/Word/quill.wav"));
  EXPECT_TRUE(fs::exists(out / "Audio/Word/quill.mp3"));
  EXPECT_EQ(Slurp(dir_ / "victim.wav"), "keep me");
  EXPECT_EQ(contentcheck::IndexDisagreements(out), std::vector<std::string>{});
  const auto after = Tree(out);
  for (const auto& [file, bytes] : after) {
    if (file.starts_with("Audio/Name/") || file.starts_with("Video/")) {
      EXPECT_TRUE(before.at(file) == bytes) << file << " was made again";
    }
  }
}

TEST_F(Generator, AMissingOrCutPageCopyIsMadeAgainAloneWithTheSameBytes) {
  const fs::path out = dir_ / "out";
  ASSERT_EQ(Generate(out), 0) << errors_.str();
  const auto before = Tree(out);
  fs::remove(out / "Audio/Name/marid.mp3");
  fs::resize_file(out / "Video/marid.mp4", 100);
  contentgen::Summary s;
  ASSERT_EQ(Generate(out, &s), 0) << errors_.str();
  EXPECT_EQ(s.made, 2);
  EXPECT_TRUE(Tree(out) == before);
}

// Seconds of the file's sound track, read from its packets; -1 when it has none.
double TrackSeconds(const fs::path& file, std::string* codec) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return -2;
  double seconds = -1;
  if (avformat_find_stream_info(format, nullptr) >= 0) {
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
      AVStream* s = format->streams[audio];
      *codec = avcodec_get_name(s->codecpar->codec_id);
      int64_t end = 0;
      AVPacket* packet = av_packet_alloc();
      while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == audio) end = std::max(end, packet->pts + packet->duration);
        av_packet_unref(packet);
      }
      av_packet_free(&packet);
      seconds = (end - (s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time)) *
                av_q2d(s->time_base);
    }
  }
  avformat_close_input(&format);
  return seconds;
}

TEST_F(Generator, TransformationAndCombinationVideosCarryTheirSoundAndFollowItsRecipe) {
  std::vector<std::string> only = kSubset;
  only.push_back("Video/Kaelo");
  only.push_back("Audio/Trans/Kaelo");
  const fs::path out = dir_ / "out";
  ASSERT_EQ(Generate(out, nullptr, only), 0) << errors_.str();
  struct Case {
    const char* video;
    double seconds;  // of the pictures; -1: no sound track
  };
  const Case cases[] = {
      {"Video/Kaelo", 3},         // the form's transformation sound, cut to the pictures
      {"Video/MaridQuill", 2},    // the combination's
      {"Video/marid", -1},        // a card's own video has no sound of its own
      {"Video/KaeloSkill1", -1},  // nor a skill's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.video);
    std::string codec;
    const double track = TrackSeconds(out / (std::string(c.video) + ".webm"), &codec);
    if (c.seconds < 0) {
      EXPECT_EQ(track, -1);
      continue;
    }
    EXPECT_EQ(codec, "opus");
    // The packets also cover the encoder's lead-in (312 samples, 6.5 ms, which a decoder
    // drops) and its last 20 ms frame may run past the pictures.
    EXPECT_GE(track, c.seconds - 0.001);
    EXPECT_LT(track, c.seconds + 0.0065 + 0.020 + 0.001);
  }

  // A new combination sound makes its video again, and nothing else of the videos.
  const auto before = Tree(out);
  std::string content = Slurp(data() / "content.json");
  const std::string old = R"("seconds": 3.5, "tempo": 150)";
  ASSERT_NE(content.find(old), std::string::npos);
  content.replace(content.find(old), old.size(), R"("seconds": 3.5, "tempo": 132)");
  Put(data() / "content.json", content);
  contentgen::Summary s;
  ASSERT_EQ(Generate(out, &s, only), 0) << errors_.str();
  const auto after = Tree(out);
  EXPECT_FALSE(after.at("Video/MaridQuill.webm") == before.at("Video/MaridQuill.webm"));
  EXPECT_FALSE(after.at("Audio/Skill/MaridQuill.wav") == before.at("Audio/Skill/MaridQuill.wav"));
  for (const char* same : {"Video/Kaelo.webm", "Video/marid.webm", "Video/KaeloSkill1.webm"})
    EXPECT_TRUE(after.at(same) == before.at(same)) << same << " was made again";
  EXPECT_EQ(contentcheck::IndexDisagreements(out), std::vector<std::string>{});
}

TEST_F(Generator, BadInputFailsWithOneClearMessageAndNoIndexThatDisagrees) {
  struct Case {
    const char* what;
    const char* file;
    std::function<std::string(std::string)> edit;
    const char* message;
  };
  const Case cases[] = {
      {"damaged roster", "roster.json", [](std::string) { return std::string("{\"groups\": [["); },
       "roster.json: is not valid JSON"},
      {"missing flag", "roster.json",
       [](std::string) {
         return std::string(R"({"groups": [[{"key": "marid", "lightColor": "red",
         "eyeColor": "blue", "words": "", "noTrans": false, "noTransInSolo": false}]]})");
       },
       "roster.json: groups[0][0] (marid): \"haveVideo\" must be true or false"},
      {"key leaving the tree", "roster.json",
       [](std::string) {
         return std::string(R"({"groups": [[{"key": "../marid", "lightColor": "red",
         "eyeColor": "blue", "words": "", "noTrans": false, "noTransInSolo": false, "haveVideo": false}]]})");
       },
       "\"Audio/Name/../marid\": empty, \".\" or \"..\" path segment"},
      {"unknown sound type", "content.json",
       [](std::string text) {
         const size_t at = text.find("\"resources\": [") + 14;
         return text.insert(
             at, R"({"path": "Audio/Broken", "kind": "audio", "recipe": {"type": "bleep"}},)");
       },
       "Audio/Broken: unknown sound type \"bleep\""},
      {"pivot of one number", "content.json",
       [](std::string text) {
         const size_t at = text.find("\"resources\": [") + 14;
         return text.insert(at, R"({"path": "Image/Broken", "kind": "sprite",
           "recipe": {"size": [4, 4], "pivot": [0.5], "ops": []}},)");
       },
       "Image/Broken: \"pivot\" must be a list of 2 numbers"},
      {"scale of nothing", "content.json",
       [](std::string text) {
         const size_t at = text.find("\"resources\": [") + 14;
         return text.insert(at, R"({"path": "Image/Broken", "kind": "sprite",
           "recipe": {"size": [4, 4], "pixelsPerUnit": 0, "ops": []}},)");
       },
       "Image/Broken: \"pixelsPerUnit\" must be a positive number"},
      {"misspelt parameter", "content.json",
       [](std::string text) {
         const size_t at = text.find("\"resources\": [") + 14;
         return text.insert(
             at,
             R"({"path": "Audio/Broken", "kind": "audio", "recipe": {"type": "tone", "secnds": 1}},)");
       },
       "Audio/Broken: unknown key \"secnds\""},
  };
  const std::vector<std::string> only = {"Audio/touch", "Audio/Broken", "Image/Broken",
                                         "Audio/Name/"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = dir_ / "out";
    fs::remove_all(out);
    ASSERT_EQ(Generate(out, nullptr, only), 0);
    const std::string good = Slurp(data() / c.file);
    Put(data() / c.file, c.edit(good));
    errors_.str("");
    EXPECT_NE(Generate(out, nullptr, only), 0);
    EXPECT_NE(errors_.str().find(c.message), std::string::npos) << errors_.str();
    if (fs::exists(out / "index.json")) {
      EXPECT_EQ(contentcheck::IndexDisagreements(out), std::vector<std::string>{});
    }
    Put(data() / c.file, good);
  }
}

TEST_F(Generator, SpritesCarryTheirPlacementIntoTheIndex) {
  std::string content = Slurp(data() / "content.json");
  const size_t at = content.find("\"resources\": [") + 14;
  content.insert(at, R"({"path": "Image/Test/Feet", "kind": "sprite",
    "recipe": {"size": [8, 16], "pivot": [0.25, 0], "pixelsPerUnit": 40, "ops": []}},)");
  Put(data() / "content.json", content);
  ASSERT_EQ(Generate(dir_ / "out", nullptr, {"Image/Test/", "Image/UI/Play"}), 0) << errors_.str();
  const std::map<std::string, json> index = Index(dir_ / "out");
  ASSERT_EQ(index.count("Image/Test/Feet"), 1u);
  EXPECT_EQ(index.at("Image/Test/Feet")["pivot"], json::parse("[0.25, 0.0]"));
  EXPECT_EQ(index.at("Image/Test/Feet")["pixelsPerUnit"], 40.0);
  ASSERT_EQ(index.count("Image/UI/Play"), 1u);
  EXPECT_EQ(index.at("Image/UI/Play")["pivot"], json::parse("[0.5, 0.5]")) << "the centre by default";
  EXPECT_EQ(index.at("Image/UI/Play")["pixelsPerUnit"], 100.0);
}

// Where espeak-ng or the TrueType font is missing, the build still makes every resource.
// Every picture of a video file as RGB bytes, in order; empty when it cannot be read.
std::vector<std::vector<uint8_t>> DecodePictures(const fs::path& file, int w, int h) {
  std::vector<std::vector<uint8_t>> pictures;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) < 0) return pictures;
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  const int stream = avformat_find_stream_info(format, nullptr) >= 0
                         ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                         : -1;
  const AVCodec* decoder =
      stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
  if (decoder && (codec = avcodec_alloc_context3(decoder)) &&
      avcodec_parameters_to_context(codec, format->streams[stream]->codecpar) >= 0 &&
      avcodec_open2(codec, decoder, nullptr) >= 0) {
    auto take = [&] {
      while (avcodec_receive_frame(codec, frame) >= 0) {
        sws = sws_getCachedContext(sws, frame->width, frame->height,
                                   static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_RGB24,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        uint8_t* planes[1] = {rgb.data()};
        const int strides[1] = {w * 3};
        if (sws) sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
        pictures.push_back(std::move(rgb));
      }
    };
    while (av_read_frame(format, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(codec, packet) >= 0) take();
      av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    take();
  }
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  avformat_close_input(&format);
  return pictures;
}

// Of the brightness alone: the colours are kept at half the resolution in every such file,
// which costs sharp coloured edges the same whatever the encoder does.
double LumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  const size_t n = std::min(a.size(), b.size()) / 3;
  for (size_t i = 0; i < n; ++i) {
    const double ya = 0.299 * a[3 * i] + 0.587 * a[3 * i + 1] + 0.114 * a[3 * i + 2];
    const double yb = 0.299 * b[3 * i] + 0.587 * b[3 * i + 1] + 0.114 * b[3 * i + 2];
    sum += (ya - yb) * (ya - yb);
  }
  const double mse = sum / static_cast<double>(std::max<size_t>(n, 1));
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// The desktop's videos stay sharp on a phone's screen: every picture of a generated WebM is
// close to the same picture of the page's copy (H.264 at constant quality, the sharper of the
// two): 45 dB of brightness at worst, where the fastest real-time VP8 at a plain 400 kb/s,
// which broke the moving patterns into blocks, came to 37.
TEST_F(Generator, TheDesktopsVideosAreAsSharpAsThePagesCopies) {
  const fs::path out = dir_ / "out";
  ASSERT_EQ(Generate(out, nullptr, {"Video/marid"}), 0) << errors_.str();
  const auto webm = DecodePictures(out / "Video/marid.webm", 360, 640);
  const auto mp4 = DecodePictures(out / "Video/marid.mp4", 360, 640);
  ASSERT_GT(webm.size(), 30u);
  ASSERT_EQ(webm.size(), mp4.size());
  double worst = 99;
  for (size_t i = 0; i < webm.size(); ++i) worst = std::min(worst, LumaPsnr(webm[i], mp4[i]));
  EXPECT_GT(worst, 41) << "dB of brightness at worst against the page's copy";
}

TEST(ContentFallbacks, NoSpeechProgramGivesASoundOfTheSameRoleAndNoFontStillDrawsLabels) {
  const contentgen::Speech none = contentgen::Speech::Unavailable();
  const contentgen::AudioContext context{&none, fs::temp_directory_path().string()};
  struct Case {
    const char* recipe;
    double min, max;
  };
  const Case cases[] = {
      {R"({"type": "speech", "text": "Marid", "min": 0.5, "max": 1.2})", 0.5, 1.2},
      {R"({"type": "speech", "text": "A long line that would take a good while to say", "max": 2})",
       1.9, 2.0},
      {R"({"type": "speech", "text": "Rise!", "fallback": {"type": "tone", "seconds": 0.7}})", 0.7,
       0.7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.recipe);
    std::vector<std::string> problems;
    const json recipe = json::parse(c.recipe);
    contentgen::Params p(recipe, "test", problems);
    const std::vector<float> s = contentgen::RenderAudio(p, context);
    EXPECT_TRUE(problems.empty()) << problems.front();
    const double length = static_cast<double>(s.size()) / contentgen::kSampleRate;
    EXPECT_GE(length, c.min - 1e-9);
    EXPECT_LE(length, c.max + 1e-9);
    float peak = 0;
    for (float v : s) peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 0.1f) << "silent";
  }

  const auto font = contentgen::Font::Load("/nonexistent/font.ttf");
  EXPECT_EQ(font->Identity(), contentgen::Font::Builtin()->Identity());
  const contentgen::Mask label = font->Render("Marid 21", 16);
  EXPECT_GT(label.width, 3 * label.height);
  float ink = 0;
  for (float a : label.alpha) ink += a;
  EXPECT_GT(ink, 40.0f);
}

// A file that cannot be moved into place says why: the rename's own reason, not the result of
// cleaning up after it.
TEST(ContentFiles, AFileThatCannotBeMovedIntoPlaceSaysWhy) {
  const fs::path dir =
      fs::temp_directory_path() / ("contentgen-commit-" + std::to_string(getpid()));
  fs::create_directories(dir);
  const std::string said = contentgen::CommitFile(dir / "gone.part", dir / "gone");
  EXPECT_NE(said.find("cannot move "), std::string::npos) << said;
  EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
  fs::remove_all(dir);
}

}  // namespace
