// The sound service: the clip cache (one load per distinct path, misses included), one-shots
// layered on the effects channel with curLength, the effects volume, and the music channel
// with its background load.
#include <gtest/gtest.h>

#include <string>

#include "Assets/Scripts/Media/SoundManager.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
class Sounds : public test::SceneFixture {
 protected:
  void SetUp() override {
    resources.Add("Audio/touch", AssetKind::Audio, "touch.wav", 0.42);
    resources.Add("Audio/Touch", AssetKind::Audio, "Touch.wav", 0.25);
    resources.Add("Audio/start", AssetKind::Audio, "start.wav", 1.2);
    resources.Add("Audio/BGM/Sunrise", AssetKind::Audio, "sunrise.wav", 24);
    resources.Add("Audio/BGM/HeroMarch", AssetKind::Audio, "march.wav", 18);
    resources.Add("Image/UI/Play", AssetKind::Sprite, "play.png");

    GameObject* object = Object("SoundManager");
    effects = Add<AudioSource>(object);
    music = Add<AudioSource>(Object("Music", object));
    service = Add<SoundManager>(object);
    service->audioSource = music;  // a scene value the service replaces with its own channel
    service->audioSourceBgm = music;
    Frames(1);
  }

  AudioSource* effects = nullptr;
  AudioSource* music = nullptr;
  SoundManager* service = nullptr;
};
}  // namespace

TEST_F(Sounds, PublishesItselfAndTakesTheChannelOnItsOwnObject) {
  EXPECT_EQ(SoundManager::instance.get(), service);
  EXPECT_EQ(service->audioSource.get(), effects);
  EXPECT_TRUE(service->dictAudio.empty());
  EXPECT_EQ(service->curLength, 0);
}

TEST_F(Sounds, EachDistinctPathIsLoadedOncePerRunMissesIncluded) {
  struct Case {
    const char* path;
    float length;  // curLength right after playing it
  };
  const Case cases[] = {{"Audio/touch", 0.42f}, {"Audio/Touch", 0.25f}, {"Audio/missing", 0},
                        {"Audio/touch", 0.42f}, {"Audio/missing", 0},   {"Audio/Touch", 0.25f}};
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      service->PlaySound(c.path, 1);
      EXPECT_FLOAT_EQ(service->curLength, c.length) << c.path;
    }
    EXPECT_FLOAT_EQ(service->GetAudioLength("Audio/touch"), 0.42f);
  }
  EXPECT_EQ(resources.LoadCount("Audio/touch"), 1);
  EXPECT_EQ(resources.LoadCount("Audio/Touch"), 1) << "keys are exact, case-sensitive text";
  EXPECT_EQ(resources.LoadCount("Audio/missing"), 1) << "a miss is remembered";
  EXPECT_EQ(resources.TotalLoads(), 3);
  ASSERT_EQ(service->dictAudio.size(), 3u);
  EXPECT_EQ(service->dictAudio.at("Audio/missing"), nullptr);
  // Only the clips that exist reached the channel: 2 of 6 plays per round miss.
  EXPECT_EQ(trace->Count("sound"), 12);
  EXPECT_EQ(log.lines.size(), 0u) << "a missing sound is silence, not a message";
}

TEST_F(Sounds, OneShotsLayerAndCurLengthDescribesTheLatest) {
  service->PlaySound("Audio/start", 1);
  service->PlaySound("Audio/touch", 1);
  EXPECT_EQ(effects->ActiveOneShots(), 2);
  EXPECT_FLOAT_EQ(service->curLength, 0.42f);

  service->StopSound();
  EXPECT_EQ(effects->ActiveOneShots(), 0);
  EXPECT_FLOAT_EQ(service->curLength, 0.42f) << "stopping leaves curLength";
  EXPECT_EQ(service->dictAudio.size(), 2u) << "stopping leaves the cache";

  service->PlaySound("Audio/start", 1);
  service->PlaySound("Audio/missing", 1);
  EXPECT_EQ(service->curLength, 0);
  EXPECT_EQ(effects->ActiveOneShots(), 1) << "a miss stops nothing";
  EXPECT_EQ(resources.LoadCount("Audio/start"), 1);
}

TEST_F(Sounds, ChangeVolumeScalesTheEffectsChannelOnly) {
  music->SetVolume(0.7f);
  service->ChangeVolume(0.5f);
  EXPECT_FLOAT_EQ(effects->volume(), 0.5f);
  EXPECT_FLOAT_EQ(music->volume(), 0.7f);
  service->PlaySound("Audio/touch", 0.4f);
  const auto sounds = trace->Of("sound");
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0]["volume"], 0.2) << "the call's scale times the channel's volume";
  EXPECT_EQ(sounds[0]["mode"], "oneshot");
}

TEST_F(Sounds, PlayingALoadedClipSetsCurLengthWithoutCachingIt) {
  const AudioClipPtr clip = resources.LoadAudio("Audio/start");
  service->PlaySound(clip, 1);
  EXPECT_FLOAT_EQ(service->curLength, 1.2f);
  EXPECT_EQ(effects->ActiveOneShots(), 1);
  EXPECT_TRUE(service->dictAudio.empty());

  service->PlaySound(AudioClipPtr(), 1);
  EXPECT_EQ(service->curLength, 0) << "an empty clip counts as silence";
  EXPECT_EQ(effects->ActiveOneShots(), 1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(Sounds, MusicLoadsInTheBackgroundThenPlaysAtItsVolume) {
  music->SetLoop(true);
  service->PlayBGM("Audio/BGM/Sunrise", 0.6f);
  EXPECT_EQ(music->clip(), nullptr) << "not before the load completes";
  Frames(1);  // the load completes in this frame's media step
  EXPECT_FALSE(music->isPlaying());
  Frames(1);  // the routine sees it in the next
  ASSERT_TRUE(music->isPlaying());
  EXPECT_EQ(music->clip()->name, "Sunrise");
  EXPECT_FLOAT_EQ(music->volume(), 0.6f);
  EXPECT_TRUE(music->loop()) << "looping stays the channel's own setting";
  EXPECT_TRUE(service->dictAudio.empty()) << "music is not cached";

  Frames(30);
  service->PauseAudio();
  const double pausedAt = music->time();
  Frames(30);
  service->UnPause();
  EXPECT_DOUBLE_EQ(music->time(), pausedAt);
  service->StopBGM();
  EXPECT_FALSE(music->isPlaying());
}

TEST_F(Sounds, AMissingMusicPathStopsTheMusicAndSaysSo) {
  for (const char* wrong : {"Audio/BGM/Nothing", "Image/UI/Play"}) {
    service->PlayBGM("Audio/BGM/Sunrise", 1);
    Frames(2);
    ASSERT_TRUE(music->isPlaying());
    service->PlayBGM(wrong, 1);
    EXPECT_FALSE(music->isPlaying()) << "stopped at once, before the load";
    Frames(2);
    EXPECT_FALSE(music->isPlaying()) << wrong;
    EXPECT_EQ(log.Count("Failed to load audio: " + std::string(wrong)), 1);
  }
  EXPECT_EQ(log.Count(LogLevel::Error), 2);
}

TEST_F(Sounds, OfTwoQuickMusicRequestsTheLastLoadedPlays) {
  service->PlayBGM("Audio/BGM/Sunrise", 1);
  service->PlayBGM("Audio/BGM/HeroMarch", 0.5f);
  Frames(2);
  ASSERT_TRUE(music->isPlaying());
  EXPECT_EQ(music->clip()->name, "HeroMarch");
  EXPECT_FLOAT_EQ(music->volume(), 0.5f);
}
