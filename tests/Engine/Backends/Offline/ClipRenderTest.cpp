// A script rendered into a video file with the default scene and the generated content: the
// file decoded here on its own (its frames, its rate, its streams), a frame of it against the
// window's snapshot of that frame, and the mix before encoding against what SDL's disk driver
// records of the window's mixer for the same script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Engine/Backends/Offline/ClipRender.h"
#include "Engine/Backends/Ffmpeg/FfmpegDecoder.h"
#include "Engine/Backends/Headless/HeadlessSession.h"
#include "Engine/Backends/Offline/OfflinePlatform.h"
#include "Engine/Backends/Sdl/SdlPlatform.h"
#include "Engine/Core/Log.h"
#include "Engine/Session/AppSession.h"
#include "Engine/Session/ScriptRunner.h"
#include "tests/Support/DecodedVideo.h"
#include "tests/Support/DiskAudio.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/Screenshot.h"
#include "tests/Support/TempDir.h"

namespace eng {
namespace {

using test::StereoFrame;

constexpr int kFps = 30;
constexpr int64_t kSamplesPerFrame = 48000 / kFps;

SessionOptions DefaultScene(const test::TempDir& dir, const std::string& data) {
  SessionOptions options;
  options.scene = std::string(RISEEYE_SOURCE_DIR) + "/Assets/Scenes/Main.scene.json";
  options.resources = RISEEYE_RESOURCE_DIR;
  options.dataDir = dir.path() / data;
  options.fps = kFps;
  return options;
}

std::vector<StereoFrame> Frames(const std::vector<int16_t>& interleaved) {
  std::vector<StereoFrame> out(interleaved.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = {interleaved[2 * i], interleaved[2 * i + 1]};
  return out;
}

// Peak signal-to-noise ratio of two RGBA pictures of one size over their colour channels, in dB.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double squares = 0;
  size_t n = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    if (i % 4 == 3) continue;
    const double d = static_cast<double>(a[i]) - b[i];
    squares += d * d;
    ++n;
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 / (squares / n));
}

class ClipRender : public ::testing::Test {
 protected:
  // Renders `lines` at `width`x`height`; the mix before encoding in `mix`.
  bool Render(const std::string& lines, int width, int height, const std::string& name,
              SessionOptions options = {}) {
    if (options.scene.empty()) options = DefaultScene(dir, name + "-data");
    std::istringstream script(lines);
    ClipRequest request;
    request.session = options;
    request.screen = {width, height, {}};
    request.script = &script;
    request.scriptName = name;
    request.output = dir.path() / (name + ".mp4");
    mix.clear();
    request.onSound = [this](const std::vector<int16_t>& s) {
      mix.insert(mix.end(), s.begin(), s.end());
    };
    std::string error;
    const bool rendered = RenderClip(request, &result, &error);
    EXPECT_TRUE(rendered) << error;
    if (rendered) video = test::DecodeVideo(request.output.string());
    return rendered;
  }

  test::TempDir dir;
  ClipResult result;
  test::DecodedVideo video;
  std::vector<int16_t> mix;
};

TEST_F(ClipRender, TheFileHoldsEveryFrameAtItsRateWithItsSoundAndItsIndexFirst) {
  const std::string script =
      "click /Canvas/OpenDevice\n"
      "wait 1\n"
      "press /World/Device/Img/Button\n"
      "release\n"
      "wait 0.5\n";
  // The frames the same script takes headless.
  int64_t headless = 0;
  {
    test::TempDir data;
    HeadlessSession session;
    std::string error;
    ASSERT_TRUE(session.Start(DefaultScene(data, "data"), &error)) << error;
    std::istringstream lines(script);
    ScriptRunner runner(session);
    runner.Play(lines, "headless");
    session.AttachScript(&runner);
    for (; !runner.done(); ++headless) session.Frame();
    session.AttachScript(nullptr);
  }
  ASSERT_GT(headless, 40);

  ASSERT_TRUE(Render(script, 360, 640, "short"));
  EXPECT_EQ(result.frames, headless);
  ASSERT_TRUE(video.opened);
  EXPECT_EQ(video.videoCodec, "h264");
  EXPECT_EQ(video.profile, FF_PROFILE_H264_HIGH);
  EXPECT_GT(video.level, 0);
  EXPECT_LE(video.level, 41);
  EXPECT_EQ(video.pixelFormat, AV_PIX_FMT_YUV420P);
  EXPECT_EQ(video.width, 360);
  EXPECT_EQ(video.height, 640);
  EXPECT_DOUBLE_EQ(video.fps, kFps);
  EXPECT_EQ(static_cast<int64_t>(video.pictures.size()), headless);
  EXPECT_NEAR(video.seconds, static_cast<double>(headless) / kFps, 0.5 / kFps);
  EXPECT_EQ(video.audioCodec, "aac");
  EXPECT_EQ(video.audioRate, 48000);
  EXPECT_EQ(video.audioChannels, 2);
  // Every frame's sound was mixed; the encoder gives it back within its last frame of 1024.
  EXPECT_EQ(static_cast<int64_t>(mix.size()), headless * kSamplesPerFrame * 2);
  EXPECT_NEAR(static_cast<double>(video.sound.size()), static_cast<double>(mix.size()), 2048);

  // The index comes before the pictures, so that a browser plays as it downloads.
  const std::string bytes = test::ReadText(dir.path() / "short.mp4");
  const size_t moov = bytes.find("moov"), mdat = bytes.find("mdat");
  ASSERT_NE(moov, std::string::npos);
  ASSERT_NE(mdat, std::string::npos);
  EXPECT_LT(moov, mdat);
}

// The window at `width`x`height` on SDL's offscreen driver.
void OpenWindow(int width, int height, SdlPlatform& platform) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  SdlWindowOptions window;
  window.width = width;
  window.height = height;
  window.fitToDisplay = false;
  window.vsync = false;
  std::string error;
  ASSERT_TRUE(platform.Open(window, &error)) << error;
}

// The window plays `lines` frame by frame at the fixed step.
void PlayInTheWindow(const std::string& lines, int width, int height, const SessionOptions& options,
                     SdlPlatform& platform) {
  OpenWindow(width, height, platform);
  if (::testing::Test::HasFatalFailure()) return;
  std::string error;
  AppSession session;
  ASSERT_TRUE(session.Start(options, platform, &error)) << error;
  std::istringstream script(lines);
  ScriptRunner runner(session);
  runner.Play(script, "window");
  session.AttachScript(&runner);
  while (!runner.done()) session.Step(platform.FrameDelta());
  session.AttachScript(nullptr);
  session.Shutdown();
  ASSERT_FALSE(runner.failed()) << runner.error();
}

TEST_F(ClipRender, AFrameOfTheFileIsTheWindowsSnapshotOfThatFrameWithinTheCodecsLoss) {
  // The device open and transformed, the lens lit: colours, gradients, text and sprites.
  const auto script = [&](const std::string& shot) {
    return "click /Canvas/OpenDevice\n"
           "wait 1\n"
           "press /World/Device/Img/Button\n"
           "release\n"
           "wait 0.8\n"
           "echo shot\n"
           "snapshot \"" + (dir.path() / shot).string() + "\"\n"
           "wait 0.3\n";
  };
  {
    SdlPlatform window;
    PlayInTheWindow(script("window.png"), 360, 640, DefaultScene(dir, "window-data"), window);
    if (HasFatalFailure()) return;
  }
  test::TraceCapture trace;
  ASSERT_TRUE(Render(script("render.png"), 360, 640, "shot"));
  const test::Shot window = test::LoadShot(dir.path() / "window.png");
  const test::Shot rendered = test::LoadShot(dir.path() / "render.png");
  ASSERT_EQ(window.picture.width, 360);
  ASSERT_EQ(window.picture.height, 640);
  // The render draws what the window draws, pixel for pixel.
  EXPECT_EQ(rendered.picture.pixels, window.picture.pixels);

  // The snapshot shows the last frame drawn: the file's picture before the mark's frame.
  const auto marks = trace.Of("mark");
  ASSERT_EQ(marks.size(), 1u);
  const auto shown = marks[0]["frame"].get<size_t>() - 1;
  ASSERT_LT(shown, video.pictures.size());
  std::vector<double> psnr;
  for (const test::DecodedPicture& p : video.pictures)
    psnr.push_back(Psnr(p.rgba, window.picture.pixels));
  // x264 at quality 23 and 4:2:0 chroma lose some sharpness at edges: 34.5 dB measured here.
  // The bound is 30 dB (a picture a frame away, with the lens moving, is under 33).
  constexpr double kBound = 30;
  EXPECT_GE(psnr[shown], kBound);
  EXPECT_EQ(std::max_element(psnr.begin(), psnr.end()) - psnr.begin(),
            static_cast<ptrdiff_t>(shown))
      << "another picture of the file is nearer the snapshot";
}

std::string FileOf(const std::string& clip) {
  return std::string(RISEEYE_RESOURCE_DIR) + "/" + clip + ".wav";
}

// The sample at which a sound the scene started in the trace's `frame` starts in a render:
// the scene's first frame is the file's first.
int64_t OnsetOf(const nlohmann::json& sound) {
  return (sound["frame"].get<int64_t>() - 1) * kSamplesPerFrame;
}

struct WindowStart {
  std::string file;
  int64_t at;     // its first frame in the disk driver's output
  int64_t frame;  // the session's frame it started in
};

TEST_F(ClipRender, TheMixIsWhatTheWindowsMixerPlaysSoundForSoundFromTheTracesFrames) {
  // The device's opening, a press (its form's sound, 3.2 s), once that ended the voice line
  // (1.01 s), then the music panel's night patrol: each alone while it is compared.
  const std::string script =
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
      "wait 1.2\n";
  struct Heard {
    const char* clip;
    int step;        // the channel's volume as the mixer's step
    int64_t frames;  // how much of it is compared; 0: all
    std::vector<StereoFrame> mixed;
  };
  std::vector<Heard> heard = {
      // The effects channel at the settings' default 0.7 (89.6: the step 90), its first 0.1 s.
      {"Audio/Trans/Kaelo", 90, 4800, {}},
      {"Audio/Voices/Kaelo/1", 128, 0, {}},
      // The music channel at 0.6 (76.8: the step 77), its first second.
      {"Audio/BGM/NightPatrol", 77, 48000, {}},
  };

  // The window, its mixer on SDL's disk driver in real time, each frame waiting for a frame's
  // worth of mixed sound since the one before, so that sounds lie as far apart as in game time.
  std::vector<WindowStart> starts;
  std::vector<StereoFrame> heardInTheWindow;
  test::TraceCapture windowTrace;
  {
    test::DiskAudio disk(dir, nullptr);
    auto platform = std::make_unique<SdlPlatform>();
    OpenWindow(360, 640, *platform);
    if (HasFatalFailure()) return;
    std::string error;
    auto* mixer = dynamic_cast<MixerAudioDevice*>(platform->audio());
    ASSERT_NE(mixer, nullptr) << "no sound device";
    AppSession session;
    mixer->onStart = [&](const std::string& file, int64_t at) {
      starts.push_back({file, at, session.scene() ? session.scene()->clock().frame() : -1});
    };
    ASSERT_TRUE(disk.PlayMarker(*mixer)) << "the mixer stopped";
    for (Heard& h : heard) {
      h.mixed = test::AsMixed(FileOf(h.clip), h.step);
      ASSERT_GT(h.mixed.size(), static_cast<size_t>(h.frames)) << h.clip;
      if (h.frames > 0) h.mixed.resize(h.frames);
    }
    ASSERT_TRUE(session.Start(DefaultScene(dir, "window-data"), *platform, &error)) << error;
    std::istringstream lines(script);
    ScriptRunner runner(session);
    runner.Play(lines, "window");
    session.AttachScript(&runner);
    for (int64_t last = -1; !runner.done();) {
      if (last >= 0) {
        ASSERT_TRUE(test::MixUntil(*mixer, last + kSamplesPerFrame)) << "the mixer stopped";
      }
      last = mixer->MixedFrames();
      session.Step(platform->FrameDelta());
    }
    session.AttachScript(nullptr);
    ASSERT_FALSE(runner.failed()) << runner.error();
    ASSERT_TRUE(test::MixUntil(*mixer, mixer->MixedFrames() + 48000));
    session.Shutdown();
    platform.reset();  // closes the mixer, which finishes the file
    heardInTheWindow = disk.Read();
    ASSERT_FALSE(heardInTheWindow.empty()) << "the marker is not where it can be";
  }

  test::TraceCapture renderTrace;
  ASSERT_TRUE(Render(script, 360, 640, "mix"));
  const std::vector<StereoFrame> rendered = Frames(mix);

  // The same sounds in the same frames.
  const auto sounds = renderTrace.Of("sound");
  const auto windowSounds = windowTrace.Of("sound");
  ASSERT_EQ(sounds.size(), windowSounds.size());
  for (size_t i = 0; i < sounds.size(); ++i) {
    EXPECT_EQ(sounds[i]["clip"], windowSounds[i]["clip"]);
    EXPECT_EQ(sounds[i]["frame"], windowSounds[i]["frame"]);
  }
  for (const Heard& h : heard) {
    SCOPED_TRACE(h.clip);
    const auto e = std::find_if(sounds.begin(), sounds.end(),
                                [&](const nlohmann::json& s) { return s["clip"] == h.clip; });
    ASSERT_NE(e, sounds.end()) << "not in the trace";
    const auto s = std::find_if(starts.begin(), starts.end(), [&](const WindowStart& s) {
      return s.file == FileOf(h.clip) && s.frame == (*e)["frame"].get<int64_t>();
    });
    ASSERT_NE(s, starts.end()) << "the window's mixer did not start it in that frame";
    const auto size = static_cast<int64_t>(h.mixed.size());
    // The render has it from its frame's first sample on, at the trace's volume, as the
    // window's mixer played it: sample for sample.
    const std::vector<StereoFrame> fromItsFrame = test::Slice(rendered, OnsetOf(*e), size);
    EXPECT_TRUE(fromItsFrame == h.mixed) << "the render's mix from sample " << OnsetOf(*e);
    EXPECT_TRUE(fromItsFrame == test::Slice(heardInTheWindow, s->at, size))
        << "the window's disk output from sample " << s->at;
  }
}

TEST_F(ClipRender, ALoopedClipGoesOnFromItsStartAtItsEndWithoutASeam) {
  // The music channel (0.6: the step 77) looping the touch sound, 0.42 s.
  test::TraceCapture trace;
  ASSERT_TRUE(Render("call /Managers/SoundManager/Music AudioSource.Stop\n"
                     "frames 3\n"
                     "set /Managers/SoundManager/Music AudioSource.clip \"\\\"Audio/touch\\\"\"\n"
                     "call /Managers/SoundManager/Music AudioSource.Play\n"
                     "wait 1\n",
                     96, 160, "loop"));
  const std::vector<StereoFrame> rendered = Frames(mix);
  std::vector<StereoFrame> once;
  {
    // The decoding is the mixer's: open it (silent) to decode the clip.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string error;
    auto mixer = MixerAudioDevice::Open(&error);
    ASSERT_TRUE(mixer) << error;
    once = test::AsMixed(FileOf("Audio/touch"), 77);
  }
  ASSERT_EQ(once.size(), 20160u);  // 9261 samples at 22050 Hz
  const auto sounds = trace.Of("sound");
  ASSERT_EQ(sounds.size(), 1u);
  // A command of the script runs before the frame's own work, while the clock still says the
  // frame before: its sound starts with the next frame, the one the clock then names.
  const int64_t onset = sounds[0]["frame"].get<int64_t>() * kSamplesPerFrame;
  ASSERT_EQ(onset, 3 * kSamplesPerFrame);
  std::vector<StereoFrame> twice = once;
  twice.insert(twice.end(), once.begin(), once.end());
  EXPECT_TRUE(test::Slice(rendered, onset, 2 * 20160) == twice);
  EXPECT_EQ(test::Slice(rendered, onset - 1, 1), std::vector<StereoFrame>(1));
}

TEST_F(ClipRender, ADamagedClipRendersSilentWhereItPlaysWithOneWarning) {
  // The generated resources with the touch sound damaged: links to everything else.
  namespace fs = std::filesystem;
  const fs::path resources = dir.path() / "resources";
  const fs::path real = RISEEYE_RESOURCE_DIR;
  fs::create_directories(resources / "Audio");
  for (const auto& e : fs::directory_iterator(real))
    if (e.path().filename() != "Audio") fs::create_symlink(e.path(), resources / e.path().filename());
  for (const auto& e : fs::directory_iterator(real / "Audio"))
    if (e.path().filename() != "touch.wav")
      fs::create_symlink(e.path(), resources / "Audio" / e.path().filename());
  dir.Write("resources/Audio/touch.wav", "RIFF\x24\x00\x00\x00WAVEfmt but not a sound");
  SessionOptions options = DefaultScene(dir, "damaged-data");
  options.resources = resources;

  LogCapture log;
  ASSERT_TRUE(Render("call /Managers/SoundManager/Music AudioSource.Stop\n"
                     "set /Managers/SoundManager/Music AudioSource.clip \"\\\"Audio/touch\\\"\"\n"
                     "call /Managers/SoundManager/Music AudioSource.Play\n"
                     "wait 0.5\n"
                     "call /Managers/SoundManager/Music AudioSource.Play\n"
                     "wait 0.5\n",
                     96, 160, "damaged", options));
  int warnings = 0;
  for (const auto& line : log.lines)
    if (line.level == LogLevel::Warning) {
      ++warnings;
      EXPECT_NE(line.message.find("sound not played: " + (resources / "Audio/touch.wav").string() +
                                  ": damaged WAV sound"),
                std::string::npos)
          << line.message;
    }
  EXPECT_EQ(warnings, 1);
  // Played twice and heard never; the rest of the run renders as ever.
  EXPECT_GE(result.frames, 30);
  EXPECT_EQ(static_cast<int64_t>(video.pictures.size()), result.frames);
  EXPECT_EQ(static_cast<int64_t>(mix.size()), result.frames * kSamplesPerFrame * 2);
  EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](int16_t s) { return s == 0; }));
}

TEST_F(ClipRender, AVideosSoundTrackIsMixedInFromItsPlay) {
  // Video mode on, the device opens and a press transforms it: Kaelo's video follows, with its
  // sound track (Opus in the WebM), which the mixer plays at full volume from the play on.
  test::TraceCapture trace;
  ASSERT_TRUE(Render("click /Canvas/SettingsButton\n"
                     "toggle /Canvas/VideoModeToggle on\n"
                     "click /Canvas/SettingsButton\n"
                     "click /Canvas/OpenDevice\n"
                     "wait 1\n"
                     "press /World/Device/Img/Button\n"
                     "release\n"
                     "wait 2\n",
                     96, 160, "video"));
  const auto videos = trace.Of("video");
  const auto play = std::find_if(videos.begin(), videos.end(),
                                 [](const nlohmann::json& e) { return e["op"] == "play"; });
  ASSERT_NE(play, videos.end());
  std::string error;
  const auto track = DecodeSoundTrack(
      std::string(RISEEYE_RESOURCE_DIR) + "/" + (*play)["clip"].get<std::string>() + ".webm",
      &error);
  ASSERT_TRUE(track) << error;
  // Its first half second, alone by then (the press's own sound is over).
  const int64_t onset = OnsetOf(*play);
  const size_t compared = 24000 * 2;
  ASSERT_GT(track->samples.size(), compared);
  ASSERT_GE(mix.size(), static_cast<size_t>(onset) * 2 + compared);
  EXPECT_TRUE(std::equal(track->samples.begin(), track->samples.begin() + compared,
                         mix.begin() + onset * 2));
  EXPECT_TRUE(std::any_of(track->samples.begin(), track->samples.begin() + compared,
                          [](int16_t s) { return s != 0; }));
}

}  // namespace
}  // namespace eng
