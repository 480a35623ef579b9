// The video player: preparation after a number of frames, play before or after it, the
// end notification, stop, replacing and emptying the clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Video/MediaSystem.h"
#include "Engine/Video/VideoPlayer.h"
#include "tests/Engine/MediaTraceOps.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
class Player : public test::SceneFixture {
 protected:
  void SetUp() override {
    resources.Add("Video/Henshin", AssetKind::Video, "henshin.webm", 0.5, 320, 240);  // 30 frames
    resources.Add("Video/Skill", AssetKind::Video, "skill.webm", 1.0);
    object = Object("Video");
    player = Add<VideoPlayer>(object);
    player->AddPrepareCompleted([this](VideoPlayer& vp) {
      preparedAt.push_back(Frame());
      playingWhenPrepared = vp.isPlaying();
    });
    player->AddLoopPointReached([this](VideoPlayer&) { endedAt.push_back(Frame()); });
    Frames(1);
  }
  int64_t Frame() const { return scene->clock().frame(); }
  VideoClipPtr Clip(const char* path) { return resources.LoadVideo(path); }
  void PrepareAndWait(const char* path) {
    player->SetClip(Clip(path));
    player->Prepare();
    Frames(player->prepareFrames());
    ASSERT_TRUE(player->isPrepared());
  }
  std::vector<std::string> Ops() const { return test::OpsOf(*trace, "video"); }

  GameObject* object = nullptr;
  VideoPlayer* player = nullptr;
  std::vector<int64_t> preparedAt, endedAt;
  bool playingWhenPrepared = false;
};
}  // namespace

TEST_F(Player, PreparationFinishesAtTheMediaStepItsFramesLater) {
  EXPECT_EQ(player->prepareFrames(), 3) << "the default";
  struct Case {
    int frames;   // asked of the player
    int boundary;  // media steps until "prepared"
  };
  for (const Case c : {Case{3, 3}, Case{1, 1}, Case{5, 5}, Case{0, 1}}) {
    player->SetPrepareFrames(c.frames);
    player->SetClip(Clip("Video/Henshin"));
    const int64_t start = Frame();
    player->Prepare();
    EXPECT_FALSE(player->isPrepared()) << "never inside the call";
    Frames(c.boundary - 1);
    EXPECT_FALSE(player->isPrepared()) << c.frames;
    Frames(1);
    EXPECT_TRUE(player->isPrepared()) << c.frames;
    ASSERT_FALSE(preparedAt.empty());
    EXPECT_EQ(preparedAt.back(), start + c.boundary) << c.frames;
  }
  EXPECT_EQ(preparedAt.size(), 4u);
  EXPECT_EQ(trace->Of("video").back()["clip"], "Video/Henshin");
}

TEST_F(Player, PlayBeforePreparedStartsWhenReadyAndEndsOnceAtTheClipsLength) {
  player->SetClip(Clip("Video/Henshin"));
  player->Play();
  Frames(2);
  EXPECT_FALSE(player->isPlaying());
  Frames(1);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_FALSE(playingWhenPrepared) << "handlers see the prepared clip before it plays";
  EXPECT_EQ(Ops(), (std::vector<std::string>{"load", "prepare", "prepared", "play"}));
  const auto events = trace->Of("video");
  EXPECT_EQ(events[2]["frame"], events[3]["frame"]);

  const int64_t started = Frame();
  Frames(29);
  EXPECT_TRUE(endedAt.empty());
  Frames(1);
  EXPECT_EQ(endedAt, (std::vector<int64_t>{started + 30}));
  EXPECT_FALSE(player->isPlaying());
  EXPECT_DOUBLE_EQ(player->time(), 0.5);
  Frames(60);
  EXPECT_EQ(endedAt.size(), 1u);
  EXPECT_EQ(trace->Of("video").back()["op"], "end");
}

TEST_F(Player, TheLoopPointIsReachedAtEveryLapOfALoopingClip) {
  struct Case {
    bool looping;
    size_t ends;
    bool playing;
    double time;
  };
  for (const Case c : {Case{false, 1, false, 0.5}, Case{true, 3, true, 0}}) {
    endedAt.clear();
    player->isLooping = c.looping;
    PrepareAndWait("Video/Henshin");
    player->Play();
    Frames(90);
    EXPECT_EQ(endedAt.size(), c.ends) << c.looping;
    EXPECT_EQ(player->isPlaying(), c.playing) << c.looping;
    EXPECT_NEAR(player->time(), c.time, 1e-6) << c.looping;
  }
}

TEST_F(Player, StopResetsThePlayerAndKeepsTheClip) {
  PrepareAndWait("Video/Henshin");
  player->Play();
  Frames(10);
  player->Stop();
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(player->isPrepared());
  EXPECT_EQ(player->time(), 0);
  EXPECT_EQ(player->clip()->name, "Henshin");
  Frames(40);
  EXPECT_TRUE(endedAt.empty());

  player->Play();  // prepared no more: prepares again first
  Frames(2);
  EXPECT_FALSE(player->isPlaying());
  Frames(1);
  EXPECT_TRUE(player->isPlaying());
}

TEST_F(Player, ANewClipReplacesAPlayingOrPreparingOneWhoseNotificationsNeverCome) {
  PrepareAndWait("Video/Henshin");
  player->Play();
  Frames(10);
  player->SetClip(Clip("Video/Skill"));
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(player->isPrepared());
  EXPECT_EQ(player->clip()->name, "Skill");
  Frames(30);
  EXPECT_TRUE(endedAt.empty());

  player->Prepare();
  Frames(2);
  player->SetClip(Clip("Video/Henshin"));  // one frame before the Skill would be ready
  player->Prepare();
  const int64_t restarted = Frame();
  Frames(3);
  ASSERT_EQ(preparedAt.size(), 2u) << "the first preparation and the last, not the replaced one";
  EXPECT_EQ(preparedAt.back(), restarted + 3);
  EXPECT_EQ(player->clip()->name, "Henshin");
}

TEST_F(Player, AnEmptyOrHiddenPlayerPlaysNothing) {
  PrepareAndWait("Video/Henshin");
  player->Play();
  player->SetClip(nullptr);
  EXPECT_EQ(player->clip(), nullptr);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_TRUE(trace->Of("video").back()["clip"].is_null());
  player->Prepare();
  player->Play();
  EXPECT_EQ(log.Count(LogLevel::Warning), 2);

  player->SetClip(Clip("Video/Henshin"));
  player->Play();
  object->SetActive(false);  // hiding it stops it
  Frames(5);
  EXPECT_EQ(preparedAt.size(), 1u);
  player->Play();
  EXPECT_EQ(log.Count(LogLevel::Warning), 3);
  EXPECT_FALSE(player->isPlaying());
}

TEST_F(Player, AHandlerThatPlaysStartsThePlaybackOnceAndRemovedHandlersAreNotCalled) {
  int calls = 0;
  const int id = player->AddPrepareCompleted([&](VideoPlayer& vp) {
    ++calls;
    vp.Play();
  });
  player->SetClip(Clip("Video/Henshin"));
  player->Play();
  Frames(3);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(Ops(), (std::vector<std::string>{"load", "prepare", "prepared", "play"}));

  player->RemovePrepareCompleted(id);
  player->Stop();
  player->Prepare();
  Frames(3);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(preparedAt.size(), 2u) << "the other handler stays";
}
