// The media step of the frame: notifications of several players in the order their work
// was started, and background resource loads that complete in a later frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/Video/MediaSystem.h"
#include "Engine/Video/VideoPlayer.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
class Loader : public BehaviourOf<Loader> {};

struct Waited {
  int64_t resumedAt = 0;
  std::shared_ptr<const Asset> asset;
};

Routine AwaitLoad(std::shared_ptr<LoadRequest> request, Waited* out) {
  co_await WaitForLoad(request);
  out->resumedAt = Time::frameCount();
  out->asset = request->asset;
}

class MediaStep : public test::SceneFixture {
 protected:
  void SetUp() override {
    resources.Add("Video/Blink", AssetKind::Video, "blink.webm", 2.0 / 60);  // 2 frames
    resources.Add("Video/Skill", AssetKind::Video, "skill.webm", 1.0);
    resources.Add("Audio/bgm", AssetKind::Audio, "bgm.ogg", 2.0);
  }
  VideoPlayer* MakePlayer(const std::string& name, const char* clip) {
    auto* p = Add<VideoPlayer>(Object(name));
    p->SetClip(resources.LoadVideo(clip));
    p->SetPrepareFrames(2);
    p->AddPrepareCompleted([this, name](VideoPlayer&) { heard.push_back(name + " prepared"); });
    p->AddLoopPointReached([this, name](VideoPlayer&) { heard.push_back(name + " end"); });
    return p;
  }
  std::vector<std::string> heard;
};
}  // namespace

TEST_F(MediaStep, NotificationsComeInTheOrderTheWorkWasStarted) {
  VideoPlayer* c = MakePlayer("C", "Video/Blink");
  VideoPlayer* b = MakePlayer("B", "Video/Skill");
  VideoPlayer* a = MakePlayer("A", "Video/Skill");
  VideoPlayer* d = MakePlayer("D", "Video/Skill");
  a->Prepare();  // A is watched before the others
  c->Prepare();
  Frames(2);
  heard.clear();

  // All three fall due in the same media step, two frames from now.
  c->Play();
  b->Prepare();
  a->Stop();
  a->Prepare();
  // Work started by a handler waits for the next step, even when it takes no frames.
  a->AddPrepareCompleted([d](VideoPlayer&) {
    d->SetPrepareFrames(0);
    d->Prepare();
  });
  Frames(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"C end", "B prepared", "A prepared"}));
  Frames(1);
  EXPECT_EQ(heard.back(), "D prepared");
  Frames(1);
  EXPECT_EQ(scene->System<MediaSystem>().WatchedPlayers(), 0) << "players without work are let go";
}

TEST_F(MediaStep, AHandlerThatRestartsOrDestroysAPlayerDueInTheSameStepHoldsItsNotification) {
  VideoPlayer* a = MakePlayer("A", "Video/Skill");
  VideoPlayer* b = MakePlayer("B", "Video/Skill");
  VideoPlayer* c = MakePlayer("C", "Video/Skill");
  a->AddPrepareCompleted([b, c, this](VideoPlayer&) {
    b->Stop();
    b->Prepare();  // a new preparation: its own two frames
    scene->Destroy(c->gameObject());
  });
  a->Prepare();
  b->Prepare();
  c->Prepare();
  Frames(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"A prepared"}));
  EXPECT_FALSE(b->isPrepared());
  Frames(2);
  EXPECT_EQ(heard, (std::vector<std::string>{"A prepared", "B prepared"}));
}

TEST_F(MediaStep, ABackgroundLoadCompletesInALaterFrameWhereTheWaitingRoutineSeesIt) {
  auto* runner = Add<Loader>(Object("Sound"));
  Frames(1);
  const int64_t asked = Time::frameCount();
  const int loadsBefore = resources.TotalLoads();
  auto request = LoadInBackground("Audio/bgm", AssetKind::Audio);
  auto missing = LoadInBackground("Audio/none", AssetKind::Audio);
  Waited waited;
  runner->StartCoroutine(AwaitLoad(request, &waited));
  EXPECT_FALSE(request->done);
  EXPECT_EQ(resources.TotalLoads(), loadsBefore) << "nothing is read in the asking frame";

  Frames(1);
  EXPECT_TRUE(request->done);
  EXPECT_EQ(waited.resumedAt, 0) << "the media step comes after the routines of its frame";
  Frames(1);
  EXPECT_EQ(waited.resumedAt, asked + 2);
  ASSERT_NE(waited.asset, nullptr);
  EXPECT_EQ(std::static_pointer_cast<const AudioClip>(waited.asset)->length, 2.0);
  EXPECT_TRUE(missing->done);
  EXPECT_EQ(missing->asset, nullptr);

  SetResources(nullptr);
  auto refused = LoadInBackground("Audio/bgm", AssetKind::Audio);
  SetResources(&resources);
  EXPECT_TRUE(refused->done) << "a waiting routine must not hang";
  EXPECT_EQ(log.Count(LogLevel::Error), 1);
}
