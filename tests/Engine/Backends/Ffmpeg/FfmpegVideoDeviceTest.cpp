// The FFmpeg video device under the engine's video players, on real WebM files: a fixture
// clip whose pictures are flat greys that say their own number, with a tone as its sound
// track, encoded at the start of each test.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ContentGen/Video.h"
#include "Engine/Audio/AudioDevice.h"
#include "Engine/Backends/Ffmpeg/FfmpegDecoder.h"
#include "Engine/Backends/Ffmpeg/FfmpegVideoDevice.h"
#include "Engine/Video/VideoPlayer.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"
#include "tests/Support/TestPlatform.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

using namespace eng;

namespace {

constexpr int kFps = 30, kPictures = 20, kSize = 32;  // 0.667 s
constexpr double kLength = static_cast<double>(kPictures) / kFps;

// Picture i is grey 20 + 10 i: far enough apart to survive the encoder.
int GreyOf(int picture) { return 20 + 10 * picture; }

// The number of the picture shown, read back from its grey; -1 for none.
int PictureIn(const VideoFrameView& view) {
  if (!view.rgba || view.width <= 0) return -1;
  const size_t centre = (static_cast<size_t>(view.height / 2) * view.width + view.width / 2) * 4;
  return static_cast<int>(std::lround((view.rgba[centre] - 20) / 10.0));
}

struct TrackCall {
  const void* owner;
  std::shared_ptr<const PcmTrack> track;
  double from;
};

// Stands in for the sound device: keeps what it was asked to mix.
class TrackRecorder : public AudioDevice {
 public:
  void PlayTrack(const void* owner, std::shared_ptr<const PcmTrack> track,
                 double fromSeconds) override {
    plays.push_back({owner, std::move(track), fromSeconds});
  }
  void StopTrack(const void* owner) override { stops.push_back(owner); }
  std::vector<TrackCall> plays;
  std::vector<const void*> stops;
};

class Video : public test::SceneFixture {
 protected:
  void SetUp() override {
    std::vector<float> tone(22050);  // 1 s of 440 Hz at half scale; cut to the pictures
    for (size_t i = 0; i < tone.size(); ++i)
      tone[i] = 0.5f * static_cast<float>(std::sin(2 * 3.14159265 * 440 * i / 22050.0));
    const contentgen::SoundTrack sound{&tone, 22050};
    clipFile = (dir.path() / "clip.webm").string();
    const std::string error = contentgen::EncodeWebm(
        clipFile, kSize, kSize, kFps, kPictures,
        [](int i, std::vector<uint8_t>& rgb) { std::fill(rgb.begin(), rgb.end(), GreyOf(i)); },
        &sound);
    ASSERT_EQ(error, "");
    resources.Add("Video/clip", AssetKind::Video, clipFile, kLength, kSize, kSize);
    platform.videoDevice = &device;
    platform.audioDevice = &sound_;
    player = Add<VideoPlayer>(Object("Screen"));
    player->SetPrepareFrames(0);  // the device alone says when it is ready
    player->AddLoopPointReached([this](VideoPlayer&) { ++ends; });
    Frames(1);
  }

  // Runs frames until `done` holds, giving the worker real time between them.
  template <class Done>
  bool FramesUntil(Done done) {
    for (int i = 0; i < 2000 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      Frames(1);
    }
    return done();
  }
  // The picture shown now, once the worker has caught up with the player (it never waits
  // for decoding itself, so a test that reads at once may see the one before).
  int PictureNow(VideoFrameView* view = nullptr) {
    VideoFrameView v;
    int shown = -1;
    const int due = std::min(kPictures - 1, static_cast<int>(player->time() * kFps + 1e-6));
    for (int i = 0; i < 2000; ++i) {
      shown = device.CurrentFrame(*player, &v) ? PictureIn(v) : -1;
      if (shown == due) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (view) *view = v;
    return shown;
  }
  void PlayClip(const char* path = "Video/clip") {
    player->SetClip(resources.LoadVideo(path));
    player->Play();
  }

  test::TempDir dir;
  std::string clipFile;
  FfmpegVideoDevice device;
  TrackRecorder sound_;
  test::TestPlatform platform;
  VideoPlayer* player = nullptr;
  int ends = 0;
};

TEST_F(Video, EachPictureShowsFromItsOwnTimeAsTheGameClockRuns) {
  PlayClip();
  ASSERT_TRUE(FramesUntil([&] { return player->isPlaying(); }));
  const double start = Now();
  // Game frames at 60 a second, pictures at 30: each picture shows for two frames. WebM
  // keeps whole milliseconds, so picture 2 is stamped 0.067 and still shows at 4/60.
  struct Case {
    int frame;  // game frames since the play
    int picture;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {7, 3}, {20, 10}, {38, 19}};
  uint64_t serial = 0;
  int last = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    while (Now() < start + c.frame / 60.0 - 1e-9) Frames(1);
    VideoFrameView view;
    EXPECT_EQ(PictureNow(&view), c.picture);
    EXPECT_EQ(view.width, kSize);
    EXPECT_EQ(view.height, kSize);
    // The serial changes with the picture, and only then.
    if (c.picture == last)
      EXPECT_EQ(view.serial, serial);
    else
      EXPECT_NE(view.serial, serial);
    serial = view.serial;
    last = c.picture;
  }
}

TEST_F(Video, AfterTheEndTheLastPictureStaysAndALoopingClipStartsOver) {
  PlayClip();
  ASSERT_TRUE(FramesUntil([&] { return ends == 1; }));
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(PictureNow(), kPictures - 1);

  player->isLooping = true;
  player->Play();
  ASSERT_TRUE(FramesUntil([&] { return ends == 2; }));
  EXPECT_TRUE(player->isPlaying());
  Frames(1);
  // Just past the loop point the clip is at its start again.
  EXPECT_LT(player->time(), 2.0 / 60);
  EXPECT_EQ(PictureNow(), 0);
}

TEST_F(Video, TheSoundTrackIsMixedFromThePlayAndFollowsSeeksAndTheStop) {
  player->isLooping = true;
  PlayClip();
  ASSERT_TRUE(FramesUntil([&] { return player->isPlaying(); }));
  ASSERT_EQ(sound_.plays.size(), 1u);
  const TrackCall first = sound_.plays[0];
  EXPECT_EQ(first.owner, player);
  EXPECT_EQ(first.from, 0);
  ASSERT_TRUE(first.track);
  // As long as the pictures (the encoder pads its last 20 ms frame at most), and the tone is
  // there from start to end: the mono track goes to both sides at -3 dB, so a sine of 0.5 of
  // full scale peaks at 0.354 on each and has an RMS of 0.25, 8192.
  EXPECT_NEAR(first.track->seconds(), kLength, 0.021);
  const auto& samples = first.track->samples;
  auto rms = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / (to - from));
  };
  const size_t n = samples.size();
  EXPECT_NEAR(rms(n / 10, n / 2), 8192, 800);
  EXPECT_NEAR(rms(n / 2, n * 8 / 10), 8192, 800);

  ASSERT_TRUE(FramesUntil([&] { return ends == 1; }));
  ASSERT_EQ(sound_.plays.size(), 2u);  // the loop starts the track again where the clip is
  EXPECT_EQ(sound_.plays[1].track, first.track);
  EXPECT_LT(sound_.plays[1].from, 1.0 / 60);
  player->Stop();
  ASSERT_EQ(sound_.stops.size(), 1u);
  EXPECT_EQ(sound_.stops[0], player);
}

TEST_F(Video, EveryPixelOfAPictureIsThereWhateverItsWidth) {
  // The converter to RGBA works in blocks of pixels: the last pixels of a row that ends inside
  // a block must come out too (the generated clips are 180 wide).
  for (const int width : {32, 36, 180}) {
    SCOPED_TRACE(width);
    const std::string name = "Video/wide" + std::to_string(width);
    const std::string file = (dir.path() / (name + ".webm")).string();
    std::filesystem::create_directories(dir.path() / "Video");
    ASSERT_EQ(
        contentgen::EncodeWebm(
            file, width, kSize, kFps, 2,
            [](int i, std::vector<uint8_t>& rgb) { std::fill(rgb.begin(), rgb.end(), GreyOf(i)); },
            nullptr),
        "");
    resources.Add(name, AssetKind::Video, file, 2.0 / kFps, width, kSize);
    PlayClip(name.c_str());
    ASSERT_TRUE(FramesUntil([&] { return player->isPlaying(); }));
    VideoFrameView view;
    ASSERT_EQ(PictureNow(&view), 0);
    ASSERT_EQ(view.width, width);
    int wrong = 0;
    for (int y = 0; y < view.height; ++y)
      for (int x = 0; x < view.width; ++x) {
        const uint8_t* p = view.rgba + (static_cast<size_t>(y) * view.width + x) * 4;
        if (std::abs(p[0] - GreyOf(0)) > 3 || p[3] != 255) ++wrong;
      }
    EXPECT_EQ(wrong, 0) << "pixels not converted, or converted wrong";
  }
}

// What the device's padding rests on, checked on this machine's FFmpeg: converted into rows
// padded to the converter's block, every pixel of a row is written and nothing past the last
// row is (a row 4 pixels longer than the picture saw 32 bytes written past it).
TEST(VideoConverter, WritesEveryPixelAndNothingPastRowsPaddedToItsBlock) {
  constexpr int kBlock = PictureDecoder::kConverterBlock, kHeight = 32, kSlack = 256;
  for (const int width : {36, 180}) {
    SCOPED_TRACE(width);
    uint8_t* planes[4] = {};
    int strides[4] = {};
    ASSERT_GE(av_image_alloc(planes, strides, width, kHeight, AV_PIX_FMT_YUV420P, 64), 0);
    std::fill(planes[0], planes[0] + strides[0] * kHeight, 120);
    std::fill(planes[1], planes[1] + strides[1] * kHeight / 2, 128);
    std::fill(planes[2], planes[2] + strides[2] * kHeight / 2, 128);
    SwsContext* convert = sws_getContext(width, kHeight, AV_PIX_FMT_YUV420P, width, kHeight,
                                         AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    ASSERT_NE(convert, nullptr);
    const int stride = (width + kBlock - 1) / kBlock * kBlock * 4;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * kHeight + kSlack, 0xab);
    uint8_t* out[1] = {rows.data()};
    sws_scale(convert, planes, strides, 0, kHeight, out, &stride);
    sws_freeContext(convert);
    av_freep(&planes[0]);
    int unwritten = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < width; ++x)
        if (rows[static_cast<size_t>(y) * stride + x * 4 + 3] != 255) ++unwritten;
    EXPECT_EQ(unwritten, 0);
    EXPECT_EQ(std::count(rows.end() - kSlack, rows.end(), 0xab), kSlack) << "written past the rows";
  }
}

TEST_F(Video, ADamagedWebmIsReportedOnceAndTheVideoEndsWhileTheAppRunsOn) {
  std::string whole;
  {
    std::ifstream in(clipFile, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  enum class Put { Bytes, Pipe, EndlessDevice };
  struct Case {
    const char* what;
    std::string bytes;
    Put put = Put::Bytes;
  };
  // A pipe or /dev/zero in a video's place is refused at once: it would block the decoder's
  // worker in its open, or be read for ever.
  const Case cases[] = {
      {"not a video at all", "this is no video, only words"},
      {"cut off after its header", whole.substr(0, 300)},
      {"a pipe", "", Put::Pipe},
      {"a link to /dev/zero", "", Put::EndlessDevice},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("Video/bad") + std::to_string(&c - cases);
    std::string file = (dir.path() / (name + ".webm")).string();
    if (c.put == Put::Bytes) file = dir.Write(name + ".webm", c.bytes).string();
    if (c.put == Put::Pipe) {
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    }
    if (c.put == Put::EndlessDevice) std::filesystem::create_symlink("/dev/zero", file);
    resources.Add(name, AssetKind::Video, file, kLength, kSize, kSize);
    ends = 0;
    log.lines.clear();
    player->isLooping = true;  // a looping one ends too, and once
    PlayClip(name.c_str());
    ASSERT_TRUE(FramesUntil([&] { return ends > 0; }));
    Frames(5);
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(player->isPlaying());
    VideoFrameView view;
    EXPECT_FALSE(device.CurrentFrame(*player, &view));
    int warnings = 0;
    for (const auto& line : log.lines) {
      if (line.message.find(file) == std::string::npos) continue;
      ++warnings;
      EXPECT_EQ(line.message.rfind("video ended: " + file + ": damaged WebM video (", 0), 0u)
          << line.message;
      EXPECT_TRUE(line.message.ends_with(")")) << line.message;
      if (c.put != Put::Bytes) {
        EXPECT_NE(line.message.find("(not a regular file)"), std::string::npos) << line.message;
      }
    }
    EXPECT_EQ(warnings, 1);
  }
  // The good clip still plays on the same player.
  player->isLooping = false;
  PlayClip();
  ASSERT_TRUE(FramesUntil([&] { return player->isPlaying(); }));
  EXPECT_EQ(PictureNow(), 0);
}

}  // namespace
