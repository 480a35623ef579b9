// The default scene in the window on SDL's offscreen driver, with the generated content: what
// a listener hears of a press, a voice line and the music (SDL's disk driver writes the
// mixer's output to a file), and what a person sees of a transformation video (screenshots).
//
// A shown window is paced by the display; here each frame waits instead for what a person
// would have had by then: a frame's worth of mixed sound, or the video pictures due by the
// frame. So sounds lie in the output as far apart as in game time, and the picture on the
// screen is the one due, however loaded the machine is. Nothing is timed.
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Backends/Ffmpeg/FfmpegDecoder.h"
#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Scene.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "Engine/Video/VideoPlayer.h"
#include "tests/Support/DecodedVideo.h"
#include "tests/Support/DiskAudio.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/Screenshot.h"
#include "tests/Support/TempDir.h"


namespace eng {
namespace {

using test::StereoFrame;

constexpr int kWidth = 360, kHeight = 640;
constexpr int kFps = 60;
constexpr int64_t kSoundPerFrame = MixerAudioDevice::kRate / kFps;  // 800

// Where two runs of frames first differ; -1 when they are the same.
int64_t FirstDifference(const std::vector<StereoFrame>& a, const std::vector<StereoFrame>& b) {
  if (a.size() != b.size()) return 0;
  const auto d = std::mismatch(a.begin(), a.end(), b.begin());
  return d.first == a.end() ? -1 : d.first - a.begin();
}

using Picture = test::DecodedPicture;

// A draw item's box on the screen.
struct Box {
  double x = 0, y = 0, width = 0, height = 0;
  explicit Box(const nlohmann::json& item)
      : x(item["rect"]["x"]),
        y(item["rect"]["y"]),
        width(item["rect"]["width"]),
        height(item["rect"]["height"]) {}
  bool Contains(int px, int py) const {
    return px + 1 > x && px < x + width && py + 1 > y && py < y + height;
  }
};

// The mean difference per colour channel between the screen, where `compared` holds, and a
// 360x640 picture drawn over the whole 360x640 window: one texel a pixel, each sampled at its
// centre, so linear filtering gives the texel itself.
double DifferenceFrom(const test::Shot& shot, const Picture& picture,
                      const std::vector<bool>& compared) {
  double sum = 0;
  int count = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (!compared[static_cast<size_t>(y) * kWidth + x]) continue;
      const RgbaImage::Pixel got = shot.picture.At(x, y);
      const int channels[3] = {got.r, got.g, got.b};
      const size_t at = (static_cast<size_t>(std::min(y, picture.height - 1)) * picture.width +
                         std::min(x, picture.width - 1)) * 4;
      for (int k = 0; k < 3; ++k) sum += std::abs(channels[k] - picture.rgba[at + k]);
      ++count;
    }
  }
  return count ? sum / (count * 3.0) : std::numeric_limits<double>::infinity();
}

struct Start {
  std::string file;  // "" for a video's sound track
  int64_t at;        // its first frame in the output
  int64_t frame;     // the session's frame it started in
};

class WindowMedia : public ::testing::Test {
 protected:
  // The window with the mixer on SDL's disk driver in real time (`disk`) or its dummy driver,
  // and the default scene started in it.
  void Open(bool disk) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (disk)
      diskAudio = std::make_unique<test::DiskAudio>(dir, nullptr);
    else
      setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform = std::make_unique<SdlPlatform>();
    SdlWindowOptions window;
    window.width = kWidth;
    window.height = kHeight;
    window.vsync = false;
    std::string error;
    if (!platform->Open(window, &error)) GTEST_SKIP() << "no GL ES 2 context here: " << error;
    mixer = dynamic_cast<MixerAudioDevice*>(platform->audio());
    ASSERT_NE(mixer, nullptr) << "no sound device";
    mixer->onStart = [this](const std::string& file, int64_t at) {
      starts.push_back({file, at, session.scene() ? session.scene()->clock().frame() : -1});
    };
    if (diskAudio) {
      ASSERT_TRUE(diskAudio->PlayMarker(*mixer)) << "the mixer stopped";
    }
    SessionOptions options;
    options.scene = std::string(RISEEYE_SOURCE_DIR) + "/Assets/Scenes/Main.scene.json";
    options.resources = RISEEYE_RESOURCE_DIR;
    options.dataDir = dir.path() / "data";
    ASSERT_TRUE(session.Start(options, *platform, &error)) << error;
  }
  void TearDown() override {
    session.Shutdown();
    platform.reset();
  }

  // Plays script lines in the window frame by frame, `pace` before each frame.
  void Play(const std::string& lines, const std::function<void()>& pace) {
    std::istringstream script(lines);
    ScriptRunner runner(session);
    runner.Play(script, "test");
    session.AttachScript(&runner);
    while (!runner.done() && !HasFatalFailure()) {
      pace();
      session.Step(platform->FrameDelta());
    }
    session.AttachScript(nullptr);
    ASSERT_FALSE(runner.failed()) << runner.error();
  }
  // A frame waits for a frame's worth of mixed sound since the one before.
  std::function<void()> ByTheMixer() {
    return [this, last = int64_t{-1}]() mutable {
      if (last >= 0) {
        ASSERT_TRUE(test::MixUntil(*mixer, last + kSoundPerFrame)) << "the mixer stopped";
      }
      last = mixer->MixedFrames();
    };
  }
  std::string FileOf(const std::string& clip) {
    const AudioClipPtr audio = session.resources().LoadAudio(clip);
    return audio ? audio->file : "";
  }

  test::TempDir dir;
  test::TraceCapture trace;
  std::unique_ptr<test::DiskAudio> diskAudio;
  std::unique_ptr<SdlPlatform> platform;
  MixerAudioDevice* mixer = nullptr;
  AppSession session;
  std::vector<Start> starts;
};

TEST_F(WindowMedia, ThePressTheVoiceLineAndTheMusicAreHeardWhereTheTraceStartedThem) {
  Open(true);
  if (IsSkipped() || HasFatalFailure()) return;
  // The device opens with its opening sound; a press transforms it to Kaelo with the form's
  // sound (3.2 s); once that has ended, the voice control speaks Kaelo's first line (1.01 s);
  // then the music panel plays the night patrol.
  Play(
      "click /Canvas/OpenDevice\n"
      "wait 1\n"
      "press /World/Device/Img/Button\n"
      "release\n"
      "wait 3.4\n"
      "click /Canvas/Voice\n"
      "wait 1.2\n"
      "click /Canvas/SettingsButton\n"
      "click /Canvas/Settings/Panel/Music/NightPatrol\n"
      "click /Canvas/Settings/Panel/Music/PlayButton\n"
      "wait 0.2\n",
      ByTheMixer());
  if (HasFatalFailure()) return;

  // Every sound of the trace started in the mixer in the frame the trace gives, and nothing
  // else did.
  const auto sounds = trace.Of("sound");
  for (const auto& e : sounds) {
    const std::string file = FileOf(e["clip"]);
    EXPECT_EQ(std::count_if(starts.begin(), starts.end(),
                            [&](const Start& s) {
                              return s.file == file && s.frame == e["frame"].get<int64_t>();
                            }),
              1)
        << e.dump();
  }
  EXPECT_EQ(starts.size(), sounds.size());

  struct Heard {
    const char* what;
    const char* clip;
    int step;        // the channel's volume as the mixer's step
    int64_t frames;  // how much of it is compared; 0: all
  };
  const Heard heard[] = {
      // The effects channel at the settings' default volume, 0.7: 89.6, the step 90.
      {"the press", "Audio/Trans/Kaelo", 90, 4800},  // its first 0.1 s
      {"the voice line", "Audio/Voices/Kaelo/1", 128, 0},
      // The music channel at 0.6: 76.8, the step 77. Its first second.
      {"the music", "Audio/BGM/NightPatrol", 77, 48000},
  };
  std::vector<std::vector<StereoFrame>> expected;
  std::vector<int64_t> at;
  for (const Heard& h : heard) {
    SCOPED_TRACE(h.what);
    std::vector<StereoFrame> mixed = test::AsMixed(FileOf(h.clip), h.step);
    ASSERT_GT(mixed.size(), static_cast<size_t>(h.frames));
    if (h.frames > 0) mixed.resize(h.frames);
    ASSERT_TRUE(
        std::any_of(mixed.begin(), mixed.end(), [](const StereoFrame& f) { return !f.silent(); }));
    const auto e = std::find_if(sounds.begin(), sounds.end(),
                                [&](const nlohmann::json& s) { return s["clip"] == h.clip; });
    ASSERT_NE(e, sounds.end()) << "not in the trace";
    const auto s = std::find_if(starts.begin(), starts.end(), [&](const Start& s) {
      return s.file == FileOf(h.clip) && s.frame == (*e)["frame"].get<int64_t>();
    });
    ASSERT_NE(s, starts.end());
    ASSERT_TRUE(test::MixUntil(*mixer, s->at + static_cast<int64_t>(mixed.size())));
    expected.push_back(std::move(mixed));
    at.push_back(s->at);
  }

  session.Shutdown();
  platform.reset();  // closes the mixer, which finishes the file
  const std::vector<StereoFrame> out = diskAudio->Read();
  ASSERT_FALSE(out.empty()) << "the marker is not where it can be";
  for (size_t i = 0; i < std::size(heard); ++i) {
    SCOPED_TRACE(heard[i].what);
    const auto got = test::Slice(out, at[i], static_cast<int64_t>(expected[i].size()));
    const int64_t d = FirstDifference(got, expected[i]);
    EXPECT_EQ(d, -1) << "heard from frame " << at[i] << " of the output, not as mixed from " << d
                     << " on"
                     << (d >= 0 && !got.empty() ? ": " + testing::PrintToString(got[d]) + " for " +
                                                      testing::PrintToString(expected[i][d])
                                                : std::string(" (the output is shorter)"));
  }
}

TEST_F(WindowMedia, ATransformationVideoFillsTheWindowWhileItPlaysAndTheSceneComesBackAfter) {
  Open(false);
  if (IsSkipped() || HasFatalFailure()) return;
  // Kaelo's transformation video: 3 s of 360x640 pictures, 30 a second.
  const VideoClipPtr clip = session.resources().LoadVideo("Video/Kaelo");
  ASSERT_TRUE(clip);
  const std::vector<Picture> pictures = test::DecodeVideo(clip->file).pictures;
  ASSERT_EQ(pictures.size(), 90u);
  ASSERT_EQ(pictures[0].width, 360);
  ASSERT_EQ(pictures[0].height, 640);
  constexpr double kPictureSeconds = 1.0 / 30;

  GameObject* manager = session.scene()->FindPath("/Managers/VideoManager");
  VideoPlayer* player = manager ? manager->GetComponent<VideoPlayer>() : nullptr;
  auto* decoder = dynamic_cast<FfmpegVideoDevice*>(platform->video());
  ASSERT_TRUE(player && decoder);
  const long decodedBefore = decoder->DecodedFrames();
  // A frame waits until the pictures due by the frame after it are decoded. The worker keeps
  // a few pictures decoded past the last one shown, so they always can be.
  auto byTheDecoder = [&] {
    if (!player->isPrepared()) return;
    const double by = (player->isPlaying() ? player->time() : 0) + 2.0 / kFps;
    const long due =
        std::min<long>(static_cast<long>(pictures.size()), std::lround(by / kPictureSeconds) + 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (decoder->DecodedFrames() - decodedBefore < due &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(decoder->DecodedFrames() - decodedBefore, due) << "the decoder stopped";
  };
  auto frame = [&] {
    byTheDecoder();
    session.Step(session.fixedStep());
  };
  auto snapshot = [&](const char* name) {
    const auto png = dir.path() / name;
    ScriptRunner runner(session);
    std::string error;
    EXPECT_TRUE(runner.RunLine("snapshot \"" + png.string() + "\"", &error)) << error;
    return test::LoadShot(png);
  };

  // Video mode on; the device opens and a press transforms it: the video follows the press.
  Play(
      "click /Canvas/SettingsButton\n"
      "toggle /Canvas/VideoModeToggle on\n"
      "click /Canvas/SettingsButton\n"
      "click /Canvas/OpenDevice\n"
      "wait 1\n"
      "press /World/Device/Img/Button\n"
      "release\n",
      byTheDecoder);
  if (HasFatalFailure()) return;
  // Into the video, halfway between the times of two pictures.
  for (int i = 0; i < 600 && !HasFatalFailure(); ++i) {
    const double pictures = player->time() / kPictureSeconds;
    const double into = pictures - std::floor(pictures);
    if (player->isPlaying() && player->time() > 1.5 && into > 0.3 && into < 0.7) break;
    frame();
  }
  ASSERT_TRUE(player->isPlaying());
  const auto shown = static_cast<size_t>(player->time() / kPictureSeconds);
  const test::Shot playing = snapshot("playing.png");

  const nlohmann::json* video = test::Item(playing, "/Managers/VideoManager", "video");
  ASSERT_NE(video, nullptr);
  EXPECT_EQ((*video)["clip"], "Video/Kaelo");
  EXPECT_EQ((*video)["rect"],
            (nlohmann::json{{"x", 0}, {"y", 0}, {"width", 360}, {"height", 640}}));
  // Compared where nothing drawn after the video (the controls over it) covers it.
  std::vector<bool> compared(static_cast<size_t>(kWidth) * kHeight, true);
  bool over = false;
  for (const nlohmann::json& item : playing.items) {
    if (over && item["color"][3].get<double>() > 0) {
      const Box box(item);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
          if (box.Contains(x, y)) compared[static_cast<size_t>(y) * kWidth + x] = false;
    }
    over = over || &item == video;
  }
  EXPECT_GT(std::count(compared.begin(), compared.end(), true), kWidth * kHeight * 3 / 4);
  // The picture due shows, told apart from the ones around it. Mesa's software renderer
  // filters with 8-bit weights: a level off here and there, 0.2 on average when measured;
  // the pictures next to it differ from it by 7 or more on average (the rings move).
  EXPECT_LT(DifferenceFrom(playing, pictures[shown], compared), 1.0) << "picture " << shown;
  for (size_t other = shown - 4; other <= shown + 4; ++other) {
    if (other == shown) continue;
    EXPECT_GT(DifferenceFrom(playing, pictures[other], compared), 3.0)
        << "picture " << other << " looks like the screen, where picture " << shown << " is due";
  }

  // Its sound track started in the frame the video played.
  const auto videoEvents = trace.Of("video");
  const auto play = std::find_if(videoEvents.begin(), videoEvents.end(),
                                 [](const nlohmann::json& e) { return e["op"] == "play"; });
  ASSERT_NE(play, videoEvents.end());
  EXPECT_EQ(std::count_if(starts.begin(), starts.end(),
                          [&](const Start& s) {
                            return s.file.empty() && s.frame == (*play)["frame"].get<int64_t>();
                          }),
            1);

  // After its end the scene is drawn again: the device's button shows as in its picture,
  // where the video covered it.
  auto ended = [&] {
    const auto events = trace.Of("video");
    return std::any_of(events.begin(), events.end(),
                       [](const nlohmann::json& e) { return e["op"] == "end"; });
  };
  for (int i = 0; i < 600 && !ended() && !HasFatalFailure(); ++i) frame();
  ASSERT_TRUE(ended());
  for (int i = 0; i < 30 && !HasFatalFailure(); ++i) frame();
  const test::Shot back = snapshot("back.png");
  EXPECT_EQ(std::count_if(back.items.begin(), back.items.end(),
                          [](const nlohmann::json& item) { return item["kind"] == "video"; }),
            0);
  EXPECT_NE(test::Item(back, "/World/Device/Img/Lens", "mesh"), nullptr);
  const nlohmann::json* button = test::Item(back, "/World/Device/Img/Button", "sprite");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(test::Item(playing, "/World/Device/Img/Button", "sprite"), nullptr)
      << "under the video's black screen the button is not drawn at all";
  int samples = 0;
  EXPECT_GT(test::PictureMatch(back, *button, test::ResourceFile(*button), &samples), 0.9);
  EXPECT_GT(samples, 40);
}

}  // namespace
}  // namespace eng
