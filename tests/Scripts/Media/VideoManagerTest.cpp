// The video service: preload to play or to hold, play requests before and after the
// preparation, the stop with its skip control, raycasters and after-stop operation, the
// free-video counter, and requests that must change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Assets/Scripts/Media/VideoManager.h"
#include "Engine/Render/Renderer.h"
#include "tests/Support/SceneFixture.h"

using namespace eng;

namespace {
constexpr const char* kNotPrepared = "Video is not prepared or preloaded.";
constexpr const char* kReady = "Video is preloaded and ready to play.";
constexpr int kPrepareFrames = 3;  // the players' default
// The fixture's frames are 1/60 s long, so 0.5 s makes 30 of them. This number has to follow the
// length given to the clip in SetUp.
constexpr int kKaeloFrames = 30;   // Video/Kaelo lasts 0.5 s

// One scene with a camera, a canvas and a video service beside its player. A test preloads,
// advances Frames or Seconds, and then reads the player, the service's fields, the log and the
// trace.
class Videos : public test::SceneFixture {
 protected:
  void SetUp() override {
    resources.Add("Video/Kaelo", AssetKind::Video, "kaelo.webm", 0.5);
    resources.Add("Video/KaeloSkill1", AssetKind::Video, "skill.webm", 1.0);
    resources.Add("Video/RandomScene", AssetKind::Video, "random.webm", 0.5);

    GameObject* cameraObject = Object("Camera");
    camera = Add<Camera>(cameraObject);
    colliders = Add<Physics2DRaycaster>(cameraObject);
    GameObject* canvas = Object("Canvas");
    Add<Canvas>(canvas);
    ui = Add<GraphicRaycaster>(canvas);
    skip = Object("Skip", nullptr, false);

    GameObject* object = Object("VideoManager");
    player = Add<VideoPlayer>(object);
    service = Add<VideoManager>(object);
    service->SkioImage = skip;
    service->graphicRaycaster = ui;
    service->physics2DRaycaster = colliders;
    service->RandomScene1 = "RandomScene";
    // One frame lets the service start, so tests begin with its instance, player and camera in
    // place.
    Frames(1);
  }

  // Input is blocked exactly while the skip control is up.
  void ExpectBlocked(bool blocked, const char* when) {
    EXPECT_EQ(skip->activeSelf(), blocked) << when;
    EXPECT_EQ(ui->enabled(), !blocked) << when;
    EXPECT_EQ(colliders->enabled(), !blocked) << when;
  }
  // A stop leaves the name "none", while a service not yet used has an empty one, so this check
  // cannot pass before a first stop. The count is back at 1, from which PlayFreeVideo counts anew.
  void ExpectStopped(const char* when) {
    EXPECT_EQ(player->clip(), nullptr) << when;
    EXPECT_FALSE(player->isPlaying()) << when;
    EXPECT_EQ(service->curName, "none") << when;
    EXPECT_EQ(service->count, 1) << when;
    ExpectBlocked(false, when);
  }
  std::string PlayerClip() const { return player->clip() ? player->clip()->path : "(none)"; }
  // Counts the play operations in the trace, which also catches a second start that isPlaying
  // would hide.
  int Plays() const {
    int n = 0;
    for (const auto& e : trace->Of("video")) n += e["op"] == "play";
    return n;
  }

  Camera* camera = nullptr;
  Physics2DRaycaster* colliders = nullptr;
  GraphicRaycaster* ui = nullptr;
  GameObject* skip = nullptr;
  VideoPlayer* player = nullptr;
  VideoManager* service = nullptr;
};
}  // namespace

TEST_F(Videos, PublishesItselfTakesItsPlayerAndDrawsOnTheMainCamera) {
  EXPECT_EQ(VideoManager::instance.get(), service);
  EXPECT_EQ(service->videoPlayer.get(), player);
  EXPECT_EQ(player->targetCamera.get(), camera);
  EXPECT_EQ(service->curName, "");
  EXPECT_EQ(service->count, 1);
}

TEST_F(Videos, APreloadToPlayStartsWhenPreparedAndStopsAtItsEnd) {
  service->PreloadVideo("Kaelo", true);
  EXPECT_EQ(service->curName, "Kaelo");
  EXPECT_EQ(PlayerClip(), "Video/Kaelo");
  ExpectBlocked(false, "input stays on while it prepares");

  Frames(kPrepareFrames);
  ASSERT_TRUE(player->isPlaying());
  ExpectBlocked(true, "playing");
  EXPECT_EQ(log.Count(kReady), 1);

  // 29 of the 30 frames leave the clip running and the next one ends it, which pins the stop to
  // the exact frame.
  Frames(kKaeloFrames - 1);
  EXPECT_TRUE(player->isPlaying());
  Frames(1);
  ExpectStopped("at its end");
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(Videos, APreloadToHoldPlaysOnRequestOnceItIsPrepared) {
  service->PreloadVideo("Kaelo", false);
  Frames(kPrepareFrames);
  EXPECT_TRUE(player->isPrepared());
  EXPECT_FALSE(player->isPlaying());
  ExpectBlocked(false, "prepared, not yet asked to play");
  EXPECT_EQ(log.Count(kReady), 0);

  // 0.7 s is longer than the 0.5 s clip: a prepared video that is held does not use up its length
  // while it waits.
  Seconds(0.7);
  service->PlayPreloadedVideo();
  EXPECT_TRUE(player->isPlaying()) << "at once";
  ExpectBlocked(true, "playing");
  EXPECT_EQ(log.Count(kNotPrepared), 0);
}

TEST_F(Videos, APlayRequestBeforeThePreparationBlocksAtOnceAndPlaysWhenReady) {
  service->PreloadVideo("Kaelo", false);
  Frames(1);
  service->PlayPreloadedVideo();
  EXPECT_EQ(log.Count(kNotPrepared), 1);
  EXPECT_EQ(log.lines.back().level, LogLevel::Error);
  ExpectBlocked(true, "a request accepted before the preparation");
  EXPECT_TRUE(service->canPlayVideo);

  // The request came one frame into the preparation. Had that gone on, two more frames would
  // complete the three, but the request starts it anew, so playback begins three frames after the
  // request and four after the preload.
  Frames(kPrepareFrames - 1);
  EXPECT_FALSE(player->isPlaying()) << "the preparation started over";
  Frames(1);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(log.Count(kNotPrepared), 1) << "logged once";
  EXPECT_EQ(Plays(), 1);
}

TEST_F(Videos, PlayRequestsThatHaveNothingToStartChangeNothing) {
  service->PlayPreloadedVideo();
  EXPECT_EQ(trace->Count("video"), 0) << "before any preload";

  service->PreloadVideo("Kaelo", true);
  Frames(kPrepareFrames);
  ASSERT_TRUE(player->isPlaying());
  // An ignored request must leave the whole trace as it was, not only the video events, so the
  // test compares the number of events before and after.
  const size_t events = trace->events.size();
  service->PlayPreloadedVideo();
  EXPECT_EQ(trace->events.size(), events) << "while it plays";

  service->Skip();
  const size_t afterStop = trace->events.size();
  service->PlayPreloadedVideo();
  EXPECT_EQ(trace->events.size(), afterStop) << "after a stop";

  // The missing name still replaces curName, but there is no clip to prepare, so neither the
  // preload nor the play request adds an event or an error.
  service->PreloadVideo("NoSuchVideo", false);
  service->PlayPreloadedVideo();
  EXPECT_EQ(service->curName, "NoSuchVideo");
  EXPECT_EQ(service->preloadedVideoClip, nullptr);
  EXPECT_EQ(trace->events.size(), afterStop) << "a name without a video";
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
}

TEST_F(Videos, PreloadsDuringPlaybackEitherLeaveItOrReplaceIt) {
  service->PreloadVideo("Kaelo", true);
  Frames(kPrepareFrames + 5);
  ASSERT_TRUE(player->isPlaying());

  service->PreloadVideo("NoSuchVideo", true);
  EXPECT_TRUE(player->isPlaying()) << "a missing name disturbs nothing";
  EXPECT_EQ(PlayerClip(), "Video/Kaelo");

  service->PreloadVideo("KaeloSkill1", true);
  EXPECT_EQ(PlayerClip(), "Video/KaeloSkill1");
  EXPECT_FALSE(player->isPlaying());
  ExpectBlocked(true, "input stays blocked across the change");
  Frames(kPrepareFrames);
  EXPECT_TRUE(player->isPlaying());
  // 30 frames would have finished the first clip. They are half of the new one's 1.0 s, and the
  // 0.5 s below supplies the rest.
  Frames(kKaeloFrames);
  EXPECT_TRUE(player->isPlaying()) << "the new clip runs its own length";
  Seconds(0.5);
  ExpectStopped("at the new clip's end");
}

TEST_F(Videos, EveryStopRestoresInputAndRunsTheAfterStopOperationInALaterFrame) {
  // EventName holds the name of the service method to run after a stop, here the one that plays
  // RandomScene.
  service->EventName = "NextVideo";
  player->isLooping = true;  // still stops at its first end
  service->PreloadVideo("Kaelo", true);
  Frames(kPrepareFrames + kKaeloFrames);
  ExpectStopped("at the end of a looping video");
  EXPECT_EQ(PlayerClip(), "(none)") << "the operation waits for a later frame";

  Frames(1);
  EXPECT_EQ(service->curName, "RandomScene");
  EXPECT_EQ(PlayerClip(), "Video/RandomScene");
  Frames(kPrepareFrames);
  EXPECT_TRUE(player->isPlaying());

  service->EventName.clear();
  service->Skip();
  ExpectStopped("skipped");
  Frames(2);
  EXPECT_EQ(PlayerClip(), "(none)") << "no operation without EventName";
}

TEST_F(Videos, NextVideoPlaysTheSceneVideoAndSchedulesNothing) {
  service->NextVideo();
  EXPECT_FALSE(service->IsInvoking("SetWhite"));
  Frames(kPrepareFrames);
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(PlayerClip(), "Video/RandomScene");
  Seconds(1.1);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST_F(Videos, FreeVideosPrepareOnlyOnTheFirstPressAfterAStop) {
  // The counter starts at 1, goes up to 4 and then returns to 2, not 1: press 3 shows 2 again, yet
  // canPlayVideo stays true. So 1 is left for the state before a first press, and just that press
  // holds the video back.
  const std::vector<int> counts{2, 3, 4, 2, 3, 4, 2};
  for (size_t press = 0; press < counts.size(); ++press) {
    service->PlayFreeVideo("KaeloSkill1");
    EXPECT_EQ(service->count, counts[press]) << "press " << press;
    EXPECT_EQ(service->canPlayVideo, press != 0) << "press " << press;
  }
  // The stop puts the counter back to 1, so the next press counts as a first one although seven
  // came before it.
  service->StopVideo();
  service->PlayFreeVideo("KaeloSkill1");
  Frames(kPrepareFrames);
  EXPECT_TRUE(player->isPrepared());
  EXPECT_FALSE(player->isPlaying()) << "the first press after a stop prepares only";
  service->PlayFreeVideo("KaeloSkill1");
  Frames(kPrepareFrames);
  EXPECT_TRUE(player->isPlaying());
  ExpectBlocked(true, "the second press plays");
}
