// The mixer device under the engine's audio channels, heard through SDL's disk driver: the
// output file is what a listener would hear, sample for sample. Fixture clips are written in
// the mixer's own format (48 kHz, 16-bit stereo), so nothing is resampled and every frame
// of a clip can be looked for in the output as it was written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Backends/Sdl/MixerAudioDevice.h"
#include "tests/Support/DiskAudio.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"
#include "tests/Support/TestPlatform.h"

using namespace eng;

namespace {

using Frame = test::StereoFrame;
using test::Constant;
using test::Slice;

// Frames that name themselves: clip `id` (1..9), frame i. No two clips share a frame.
std::vector<Frame> Tagged(int id, int frames) {
  std::vector<Frame> out(frames);
  for (int i = 0; i < frames; ++i)
    out[i] = {static_cast<int16_t>(id * 2000 + i % 1000 + 1), static_cast<int16_t>(i / 1000 + 1)};
  return out;
}

// 1, 2, 3... on one side, silence on the other, so that two clips mixed together can each
// be followed alone.
enum class Side { Left, Right };
std::vector<Frame> Ramp(int frames, Side side) {
  std::vector<Frame> out(frames);
  for (int i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(i + 1);
    out[i] = side == Side::Left ? Frame{v, 0} : Frame{0, v};
  }
  return out;
}

std::vector<int16_t> Heard(const std::vector<Frame>& out, Side side) {
  std::vector<int16_t> heard;
  for (const Frame& f : out)
    if (int16_t v = side == Side::Left ? f.left : f.right) heard.push_back(v);
  return heard;
}

std::vector<int16_t> Counting(int n) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<int16_t>(i + 1);
  return v;
}

struct Start {
  std::string file;
  int64_t frame;
};

class Mixer : public test::SceneFixture {
 protected:
  // `delay`: SDL's milliseconds a buffer; "0" mixes as fast as it can, null in real time.
  void Open(const char* delay) {
    disk = std::make_unique<test::DiskAudio>(dir, delay);
    std::string error;
    device = MixerAudioDevice::Open(&error);
    ASSERT_TRUE(device) << error;
    device->onStart = [this](const std::string& file, int64_t frame) {
      starts.push_back({file, frame});
    };
    platform.audioDevice = device.get();
    Frames(1);
    ASSERT_TRUE(disk->PlayMarker(*device)) << "the mixer stopped";
  }
  void TearDown() override {
    platform.audioDevice = nullptr;
    device.reset();
  }

  AudioClipPtr Clip(const std::string& name, const std::vector<Frame>& frames) {
    const std::string file =
        dir.Write("Audio/" + name + ".wav", test::MixerFormatWav(frames)).string();
    resources.Add("Audio/" + name, AssetKind::Audio, file, frames.size() / 48000.0);
    return resources.LoadAudio("Audio/" + name);
  }
  AudioSource* Channel(const char* name) { return Add<AudioSource>(Object(name)); }

  void MixUntil(int64_t frame) {
    ASSERT_TRUE(test::MixUntil(*device, frame)) << "the mixer stopped";
  }
  void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  int64_t LastStart() const { return starts.empty() ? -1 : starts.back().frame; }

  // Closes the device, which finishes the file, and reads what was mixed.
  std::vector<Frame> Output() {
    platform.audioDevice = nullptr;
    device.reset();
    std::vector<Frame> out = disk->Read();
    EXPECT_FALSE(out.empty()) << "the marker is not where it can be";
    return out;
  }
  static std::vector<Frame> Sounding(const std::vector<Frame>& v) {
    std::vector<Frame> out;
    for (const Frame& f : v)
      if (!f.silent()) out.push_back(f);
    return out;
  }

  test::TestPlatform platform;
  test::TempDir dir;
  std::unique_ptr<test::DiskAudio> disk;
  std::unique_ptr<MixerAudioDevice> device;
  std::vector<Start> starts;
};

constexpr int kBuffer = MixerAudioDevice::kBufferFrames;

TEST_F(Mixer, PressVoiceAndMusicSoundFromTheFrameTheDeviceGaveForTheirStart) {
  Open("0");
  const auto press = Tagged(1, 2400), voice = Tagged(2, 4800), music = Tagged(3, 2400);
  AudioSource* effects = Channel("Effects");
  AudioSource* voices = Channel("Voice");
  AudioSource* bgm = Channel("Music");
  effects->PlayOneShot(Clip("press", press));
  const int64_t pressAt = LastStart();
  MixUntil(pressAt + 2400 + kBuffer);
  voices->SetClip(Clip("voice", voice));
  voices->Play();
  const int64_t voiceAt = LastStart();
  MixUntil(voiceAt + 4800 + kBuffer);
  bgm->SetClip(Clip("music", music));
  bgm->SetLoop(true);
  bgm->Play();
  const int64_t musicAt = LastStart();
  MixUntil(musicAt + 2 * 2400 + kBuffer);
  bgm->Stop();
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(starts[0].file, (dir.path() / "Audio/press.wav").string());

  const auto out = Output();
  struct Case {
    const char* what;
    int64_t at;
    std::vector<Frame> expected;
  };
  std::vector<Frame> twice = music;
  twice.insert(twice.end(), music.begin(), music.end());
  for (const Case& c : {Case{"press", pressAt, press}, Case{"voice", voiceAt, voice},
                        Case{"music, looped", musicAt, twice}}) {
    SCOPED_TRACE(c.what);
    const int64_t before = std::min<int64_t>(c.at, kBuffer);
    EXPECT_EQ(Slice(out, c.at - before, before), Constant(before, 0, 0));
    EXPECT_EQ(Slice(out, c.at, c.expected.size()), c.expected);
  }
  // The one-shot and the voice end at their ends.
  EXPECT_EQ(Slice(out, pressAt + 2400, kBuffer), Constant(kBuffer, 0, 0));
  EXPECT_EQ(Slice(out, voiceAt + 4800, kBuffer), Constant(kBuffer, 0, 0));
}

// A person's play never waits for its clip's decode: one decoded ahead sounds from the play,
// one not decoded yet goes to the front of the decoder's queue and sounds once decoded (a
// one-shot from its start, the own clip where the engine says it is by then, a stopped one
// not at all). A script's play waits for the decode, so it sounds where the play was.
TEST_F(Mixer, APersonsPlayNeverWaitsForItsDecodeAndAScriptsPlayDoes) {
  Open("0");
  const auto ahead = Tagged(1, 960), late = Tagged(2, 960), music = Tagged(3, 48000),
             stopped = Tagged(4, 960), scripted = Tagged(5, 960);
  const AudioClipPtr aheadClip = Clip("ahead", ahead), lateClip = Clip("late", late),
                     musicClip = Clip("music", music), stoppedClip = Clip("stopped", stopped),
                     scriptedClip = Clip("scripted", scripted);
  // The platform's part each frame: what finished decoding starts.
  const auto decodeAll = [&] {
    for (int i = 0; i < 5000 && device->DecodesOutstanding() > 0; ++i) {
      device->StartDecoded();
      Sleep(1);
    }
    device->StartDecoded();
    ASSERT_EQ(device->DecodesOutstanding(), 0) << "the decoder never finished";
  };
  const int64_t waitsBefore = device->DecodeWaits();  // the marker's, a script's play
  device->SetPlaysWaitForDecodes(false);
  AudioSource* effects = Channel("Effects");
  AudioSource* voice = Channel("Voice");
  AudioSource* bgm = Channel("Music");
  device->PrepareClip(*aheadClip);
  decodeAll();
  effects->PlayOneShot(aheadClip);
  ASSERT_EQ(starts.size(), 1u) << "decoded ahead: it sounds from the play";

  effects->PlayOneShot(lateClip);
  EXPECT_EQ(starts.size(), 1u) << "the play went on without its decode";
  decodeAll();
  ASSERT_EQ(starts.size(), 2u);
  const int64_t lateAt = LastStart();
  MixUntil(lateAt + 960 + kBuffer);

  bgm->SetClip(musicClip);
  bgm->Play();
  EXPECT_EQ(starts.size(), 2u) << "the play went on without its decode";
  Frames(30);  // the music is half a second in by the engine's clock
  decodeAll();
  ASSERT_EQ(starts.size(), 3u);
  const int64_t musicAt = LastStart();
  MixUntil(musicAt + 4800 + kBuffer);
  bgm->Stop();

  voice->SetClip(stoppedClip);
  voice->Play();
  voice->Stop();
  decodeAll();
  EXPECT_EQ(starts.size(), 3u) << "a clip stopped before its decode never sounds";
  EXPECT_EQ(device->DecodeWaits(), waitsBefore) << "no play waited for its decode";

  device->SetPlaysWaitForDecodes(true);
  effects->PlayOneShot(scriptedClip);
  ASSERT_EQ(starts.size(), 4u) << "a script's play waited for its decode";
  EXPECT_EQ(device->DecodeWaits(), waitsBefore + 1);
  const int64_t scriptedAt = LastStart();
  MixUntil(scriptedAt + 960 + kBuffer);

  const auto out = Output();
  EXPECT_EQ(Slice(out, starts[0].frame, 960), ahead);
  EXPECT_EQ(Slice(out, lateAt, 960), late);
  const std::vector<Frame> fromHalfASecond(music.begin() + 24000, music.begin() + 28800);
  EXPECT_EQ(Slice(out, musicAt, 4800), fromHalfASecond);
  EXPECT_EQ(Slice(out, scriptedAt, 960), scripted);
  for (const Frame& f : out) ASSERT_NE(f.left / 2000, 4) << "the stopped clip sounded";
}

TEST_F(Mixer, OneShotsAreScaledByTheirScaleTimesTheChannelVolume) {
  Open("0");
  // The mixer's volume is a 0..128 step (rounded) and scales a sample with truncation.
  struct Case {
    float scale, channelVolume;
    int16_t left;
  };
  const Case cases[] = {
      {1.0f, 1.0f, 1000},  // 128
      {0.5f, 1.0f, 500},   // 64
      {0.5f, 0.4f, 203},   // 0.2 × 128 = 25.6 → 26; 1000 × 26 / 128 = 203.1
      {1.0f, 0.3f, 296},   // 38.4 → 38; 296.9
  };
  AudioSource* effects = Channel("Effects");
  const AudioClipPtr clip = Clip("tone", Constant(1200, 1000, -1000));
  std::vector<int64_t> at;
  for (const Case& c : cases) {
    effects->SetVolume(c.channelVolume);
    effects->PlayOneShot(clip, c.scale);
    at.push_back(LastStart());
    MixUntil(at.back() + 1200);
  }
  const auto out = Output();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Slice(out, at[i], 1200), Constant(1200, cases[i].left, -cases[i].left));
  }
}

TEST_F(Mixer, OneShotsOnOneChannelAddUpWhereTheyOverlap) {
  Open(nullptr);
  AudioSource* effects = Channel("Effects");
  const AudioClipPtr clip = Clip("tone", Constant(24000, 1000, -1000));
  effects->PlayOneShot(clip);
  const int64_t first = LastStart();
  effects->PlayOneShot(clip);
  const int64_t second = LastStart();
  MixUntil(second + 24000 + kBuffer);

  const auto out = Output();
  const int64_t apart = second - first;  // 0 unless a buffer boundary fell between the calls
  ASSERT_LT(apart, 24000);
  EXPECT_EQ(Slice(out, first, apart), Constant(apart, 1000, -1000));
  EXPECT_EQ(Slice(out, second, 24000 - apart), Constant(24000 - apart, 2000, -2000));
  EXPECT_EQ(Slice(out, first + 24000, apart), Constant(apart, 1000, -1000));
  EXPECT_EQ(Slice(out, second + 24000, kBuffer), Constant(kBuffer, 0, 0));
}

TEST_F(Mixer, AChannelVolumeChangeReachesTheOneShotsAlreadyPlaying) {
  Open(nullptr);
  AudioSource* effects = Channel("Effects");
  effects->PlayOneShot(Clip("long", Constant(24000, 1000, -1000)), 0.5f);  // 64: 500
  const int64_t at = LastStart();
  Sleep(100);
  effects->SetVolume(0.5f);  // 0.25 → 32: 250
  MixUntil(at + 24000 + kBuffer);
  const auto heard = Slice(Output(), at, 24000);
  ASSERT_EQ(heard.size(), 24000u);
  size_t i = 0;
  while (i < heard.size() && heard[i] == Frame{500, -500}) ++i;
  EXPECT_GT(i, 0u);
  EXPECT_LT(i, heard.size());
  EXPECT_EQ(Slice(heard, i, heard.size() - i), Constant(heard.size() - i, 250, -250));
}

TEST_F(Mixer, StopEndsTheOwnClipAndEveryOneShotAtOnce) {
  Open(nullptr);
  AudioSource* channel = Channel("Voice");
  channel->SetClip(Clip("voice", Ramp(24000, Side::Left)));
  channel->Play();
  channel->PlayOneShot(Clip("shot", Constant(24000, 0, 9)));
  Sleep(100);
  channel->Stop();
  const int64_t stoppedBy = device->MixedFrames() + kBuffer;
  MixUntil(stoppedBy + 4800);

  const auto out = Output();
  // The voice is heard from its start, in order, and both end well before their end.
  const auto voice = Heard(out, Side::Left);
  const auto shot = Heard(out, Side::Right);
  ASSERT_GT(voice.size(), 0u);
  ASSERT_LT(voice.size(), 24000u);
  EXPECT_EQ(voice, Counting(static_cast<int>(voice.size())));
  ASSERT_GT(shot.size(), 0u);
  EXPECT_LT(shot.size(), 24000u);
  EXPECT_EQ(shot, std::vector<int16_t>(shot.size(), 9));
  EXPECT_EQ(Sounding(Slice(out, stoppedBy, 4800)).size(), 0u);
}

TEST_F(Mixer, PauseAndTheBackgroundHoldSoundsWhereTheyAreAndLoseNothing) {
  Open(nullptr);
  AudioSource* music = Channel("Music");
  AudioSource* voice = Channel("Voice");
  music->SetClip(Clip("music", Ramp(24000, Side::Left)));
  voice->SetClip(Clip("voice", Ramp(24000, Side::Right)));
  music->Play();
  voice->Play();
  Sleep(100);
  voice->Pause();  // paused by the app: it stays paused when the app comes back
  Sleep(50);
  device->SetSuspended(true);
  // A buffer of margin beyond the one the call may share: the sleeps here are not exact.
  const int64_t backgroundFrom = device->MixedFrames() + 2 * kBuffer;
  Sleep(200);
  const int64_t backgroundTo = device->MixedFrames();
  device->SetSuspended(false);
  Sleep(100);
  const int64_t unpausedFrom = device->MixedFrames();
  voice->UnPause();
  MixUntil(unpausedFrom + 24000 + 2 * kBuffer);

  const auto out = Output();
  // Each is heard whole, once and in order, whatever held it.
  EXPECT_EQ(Heard(out, Side::Left), Counting(24000));
  EXPECT_EQ(Heard(out, Side::Right), Counting(24000));
  // Nothing sounds in the background; back from it, the music goes on, the voice waits.
  ASSERT_GT(backgroundTo - backgroundFrom, 4800);
  const auto held = Slice(out, backgroundFrom, backgroundTo - backgroundFrom);
  const auto loud =
      std::find_if(held.begin(), held.end(), [](const Frame& f) { return !f.silent(); });
  EXPECT_EQ(loud, held.end()) << "sound " << (loud - held.begin()) << " frames into the "
                              << held.size() << " held";
  const auto back = Slice(out, backgroundTo + kBuffer, unpausedFrom - backgroundTo - kBuffer);
  ASSERT_GT(back.size(), 0u);
  EXPECT_TRUE(std::all_of(back.begin(), back.end(), [](const Frame& f) { return f.right == 0; }));
  EXPECT_TRUE(std::any_of(back.begin(), back.end(), [](const Frame& f) { return f.left != 0; }));
}

TEST_F(Mixer, ASeekGoesOnFromTheNewPlaceAndALoopingSeekStillWraps) {
  Open("0");
  AudioSource* channel = Channel("Music");
  const auto clip = Tagged(1, 4800);
  channel->SetClip(Clip("music", clip));
  channel->Play();
  channel->SetTime(0.05);  // frame 2400
  const int64_t seekAt = LastStart();
  MixUntil(seekAt + 2400 + kBuffer);
  channel->SetLoop(true);
  channel->Play();
  channel->SetTime(0.075);  // frame 3600
  const int64_t loopSeekAt = LastStart();
  MixUntil(loopSeekAt + 2 * 4800);
  channel->Stop();

  const auto out = Output();
  EXPECT_EQ(Slice(out, seekAt, 2400), Slice(clip, 2400, 2400));
  EXPECT_EQ(Slice(out, seekAt + 2400, kBuffer), Constant(kBuffer, 0, 0));
  std::vector<Frame> wrapped;
  for (int j = 0; j < 2 * 4800; ++j) wrapped.push_back(clip[(3600 + j) % 4800]);
  EXPECT_EQ(Slice(out, loopSeekAt, wrapped.size()), wrapped);
}

TEST_F(Mixer, TurningTheLoopOnAndOffWhilePlayingKeepsThePlaceTheEngineGives) {
  Open(nullptr);  // in real time, so that the clip still plays when the loop changes
  AudioSource* channel = Channel("Music");
  const auto clip = Tagged(1, 2400);
  channel->SetClip(Clip("music", clip));
  channel->Play();
  channel->SetLoop(true);  // game time stands still here: the engine's place is 0
  const int64_t loopAt = LastStart();
  MixUntil(loopAt + 3 * 2400);
  channel->SetLoop(false);
  const int64_t onceAt = LastStart();
  MixUntil(onceAt + 2400 + kBuffer);

  const auto out = Output();
  ASSERT_EQ(starts.size(), 3u);
  std::vector<Frame> thrice;
  for (int k = 0; k < 3; ++k) thrice.insert(thrice.end(), clip.begin(), clip.end());
  EXPECT_EQ(Slice(out, loopAt, thrice.size()), thrice);
  EXPECT_EQ(Slice(out, onceAt, 2400), clip);
  EXPECT_EQ(Slice(out, onceAt + 2400, kBuffer), Constant(kBuffer, 0, 0));
}

TEST_F(Mixer, ADamagedWavIsReportedOnceAndPlaysNothingWhileTheRestPlays) {
  Open("0");
  const std::string bad =
      dir.Write("Audio/bad.wav", std::string_view("RIFF\x24\0\0\0WAVEfmt junk", 20)).string();
  resources.Add("Audio/bad", AssetKind::Audio, bad, 0.5);
  const AudioClipPtr damaged = resources.LoadAudio("Audio/bad");
  AudioSource* effects = Channel("Effects");
  AudioSource* voice = Channel("Voice");
  effects->PlayOneShot(damaged);
  effects->PlayOneShot(damaged);
  voice->SetClip(damaged);
  voice->Play();
  const auto good = Constant(960, 7, 7);
  effects->PlayOneShot(Clip("good", good));
  const int64_t goodAt = LastStart();
  MixUntil(goodAt + 960 + kBuffer);
  // Decoded once and kept: the file is not read again.
  std::filesystem::remove(dir.path() / "Audio/good.wav");
  effects->PlayOneShot(resources.LoadAudio("Audio/good"));
  MixUntil(LastStart() + 960 + kBuffer);

  int warnings = 0;
  const std::string prefix = "sound not played: " + bad + ": damaged WAV sound (";
  for (const auto& line : log.lines) {
    if (line.message.find(bad) == std::string::npos) continue;
    ++warnings;
    EXPECT_EQ(line.message.rfind(prefix, 0), 0u) << line.message;
    EXPECT_TRUE(line.message.ends_with(")")) << line.message;
  }
  EXPECT_EQ(warnings, 1);
  ASSERT_EQ(starts.size(), 2u);
  const auto out = Output();
  EXPECT_EQ(Sounding(Slice(out, 0, goodAt)).size(), 0u);
  EXPECT_EQ(Slice(out, goodAt, 960), good);
  EXPECT_EQ(Sounding(Slice(out, starts[1].frame, 960)), good);
}

// What is not a sound file of a sane rate is refused by name before the mixer sees it: a
// pipe or an endless device in a sound's place would block the frame loop or read for ever,
// and a rate of 1 Hz makes the resampler ask for an absurd allocation.
TEST_F(Mixer, SoundsThatArePipesDevicesOrOfAbsurdRatesAreRefusedByName) {
  Open("0");
  const auto rated = [&](uint32_t rate) {
    std::string wav = test::MixerFormatWav(Constant(480, 5, 5));
    for (int i = 0; i < 4; ++i) wav[24 + i] = static_cast<char>((rate >> (8 * i)) & 0xFF);
    return wav;
  };
  const std::filesystem::path pipe = dir.path() / "Audio/pipe.wav";
  std::filesystem::create_directories(pipe.parent_path());
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::filesystem::path zero = dir.path() / "Audio/zero.wav";
  std::filesystem::create_symlink("/dev/zero", zero);
  const struct {
    std::string file;
    const char* why;
  } cases[] = {
      {pipe.string(), "(not a regular file)"},
      {zero.string(), "(not a regular file)"},
      {dir.Write("Audio/slow.wav", rated(1)).string(), "(sample rate of 1 Hz, outside 8000 to 192000 Hz)"},
      {dir.Write("Audio/fast.wav", rated(400000)).string(), "(sample rate of 400000 Hz, outside"},
      // The fuzzer's find: a header of a few bytes whose data claims 4 GB.
      {dir.Write("Audio/claims.wav",
                 rated(22050).substr(0, 40) + "\xBA\xFF\xFF\xFF\x80\x89").string(),
       "(its \"data\" chunk claims 4294967226 bytes, and the file holds 2 after it)"},
  };
  AudioSource* effects = Channel("Effects");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string name = std::filesystem::path(c.file).stem().string();
    resources.Add("Audio/" + name, AssetKind::Audio, c.file, 0.01);
    log.lines.clear();
    effects->PlayOneShot(resources.LoadAudio("Audio/" + name));
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].message.rfind("sound not played: " + c.file + ": damaged WAV sound ", 0), 0u)
        << log.lines[0].message;
    EXPECT_NE(log.lines[0].message.find(c.why), std::string::npos) << log.lines[0].message;
  }
  EXPECT_TRUE(starts.empty());
  const auto fine = Constant(480, 6, 6);
  effects->PlayOneShot(Clip("fine", fine));
  MixUntil(LastStart() + 480 + kBuffer);
  ASSERT_EQ(starts.size(), 1u) << "a sound at the mixer's own rate still plays";
  EXPECT_EQ(Slice(Output(), starts[0].frame, 480), fine);
}

}  // namespace
