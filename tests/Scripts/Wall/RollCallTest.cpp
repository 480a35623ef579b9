// The roll call: the lead-in, each hero's light, transformation sound, voice and name at
// the times the clips give, and the finale by combination key and video mode.
#include <gtest/gtest.h>

#include <optional>

#include "tests/Scripts/Wall/WallFixture.h"

namespace {
using walltest::WallFixture;
namespace lens = walltest::lens;

// Clip lengths in seconds. The name follows the voice's start by kVoice - 0.25 = 0.95 s, and the
// turn ends when the name does. The transformation's length enters none of the expected times.
constexpr double kName = 0.6, kVoice = 1.2, kTrans = 1.6;
using Timeline = std::vector<std::pair<double, std::string>>;

// Two heroes with different light colours, so that the lens tells whose turn it is. Every finale
// key has both a sound and a video except "NoVideo", which has only the sound, and "NoSound",
// which has only the video.
class RollCall : public WallFixture {
 protected:
  RollCall() {
    marid = AddCard(1, "marid");
    marid->lightColor = CharColor::red;
    quill = AddCard(1, "quill");
    quill->lightColor = CharColor::green;
    for (const char* key : {"marid", "quill"}) AddCardSounds(key, kName, kVoice, kTrans);
    for (const char* key : {"MaridQuill", "Marid21Quill", "MaridBrantSorel", "NoVideo"})
      AddSound(std::string("Audio/Skill/") + key, 3.5);
    for (const char* key : {"MaridQuill", "Marid21Quill", "MaridBrantSorel", "NoSound"})
      resources.Add(std::string("Video/") + key, eng::AssetKind::Video, "v.webm", 2);
  }

  // Starts the roll call on the device's runner, as a press does; returns its start time.
  double Start(std::vector<Card*> selection, std::optional<std::string> remix) {
    // Can be called several times in one test: the selection is replaced each time, and a card may
    // be listed more than once.
    Play();
    wall->readyList.clear();
    for (Card* card : selection) wall->readyList.emplace_back(card);
    wall->remix = std::move(remix);
    const double t0 = Now();
    // The device runs the coroutine, not the wall that supplies it, so the wall can be destroyed
    // while the device still holds the coroutine.
    device->StartCoroutine(wall->PlayAllName());
    return t0;
  }
  // The sounds since `t0`, with their times from it.
  Timeline Since(double t0) const {
    // Sounds from before t0 are dropped, which lets successive roll calls in one scene be checked
    // separately.
    Timeline out;
    for (const auto& s : Sounds())
      if (s.t >= t0) out.emplace_back(s.t - t0, s.clip);
    return out;
  }
  std::vector<std::string> VideosPlayed() const {
    std::vector<std::string> out;
    for (const auto& e : trace->Of("video"))
      if (e["op"] == "play") out.push_back(e["clip"]);
    return out;
  }

  Card* marid = nullptr;
  Card* quill = nullptr;
};

// Must return void because ASSERT leaves by a plain return. That ends only this helper, not the
// calling test, but it keeps the loop from indexing past the shorter list.
void ExpectTimeline(const Timeline& got, const Timeline& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].second, want[i].second) << "sound " << i;
    EXPECT_NEAR(got[i].first, want[i].first, 1e-6) << want[i].second;
  }
}
}  // namespace

// Worked times: marid transforms at 6.5, speaks at 6.75 and is named at 7.7; the name ends at 8.3,
// where quill's turn starts. quill speaks at 8.55 and is named at 9.5, and the finale comes at
// 10.1.
TEST_F(RollCall, EachHeroInTurnThenTheFinale) {
  const double t0 = Start({marid, quill}, "0");
  // Stops 0.05 s short of the first turn, to show silence right up to it.
  Seconds(6.45);
  EXPECT_TRUE(Sounds().empty()) << "the lead-in plays nothing of the roll call's own";
  Seconds(0.05);
  EXPECT_EQ(LensColors().first, lens::red) << "the first hero's light";
  const double second = 6.5 + 0.25 + (kVoice - 0.25) + kName;
  Seconds(second - 6.5);
  EXPECT_EQ(LensColors().first, lens::green) << "the second hero's light with its turn";
  // Runs from 8.3 to 12.3 s, past the finale at 10.1, so the lens is back to its default.
  Seconds(4);
  ExpectTimeline(Since(t0), {{6.5, "Audio/TransP/maridtrans"},
                             {6.75, "Audio/Voice/maridvoice1"},
                             {6.75 + kVoice - 0.25, "Audio/Name/marid"},
                             {second, "Audio/TransP/quilltrans"},
                             {second + 0.25, "Audio/Voice/quillvoice1"},
                             {second + 0.25 + kVoice - 0.25, "Audio/Name/quill"}});
  EXPECT_EQ(LensColors(), std::make_pair(lens::red, lens::blue)) << "no combination: the default lens";
  EXPECT_EQ(wall->remix, "0");
}

// Alone, a hero transforms at 5 s, inside the lead-in, so the voice comes at 6.5 s whether or not
// there is a transformation. In a group the transformation itself comes at 6.5 s.
TEST_F(RollCall, ASoloHeroTransformsFirstUnlessItSkipsThat) {
  struct Case {
    const char* what;
    bool noTrans, noTransInSolo;
    Timeline sounds;
  };
  const double name = 6.5 + kVoice - 0.25;
  const Case cases[] = {
      {"solo", false, false, {{5, "Audio/TransP/maridtrans"}, {6.5, "Audio/Voice/maridvoice1"}, {name, "Audio/Name/marid"}}},
      {"no transformation in solo", false, true, {{6.5, "Audio/Voice/maridvoice1"}, {name, "Audio/Name/marid"}}},
      {"no transformation", true, false, {{6.5, "Audio/Voice/maridvoice1"}, {name, "Audio/Name/marid"}}},
  };
  // Each case runs nine seconds, beyond the end of the name at 7.45 + 0.6 = 8.05, so one roll call
  // is over before the next starts. Both flags are set every time, so none carries over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    marid->noTrans = c.noTrans;
    marid->noTransInSolo = c.noTransInSolo;
    const double t0 = Start({marid}, "0");
    Seconds(9);
    ExpectTimeline(Since(t0), c.sounds);
  }
}

// noTransInSolo on marid must have no effect here, because the selection holds more than one
// entry.
TEST_F(RollCall, InAGroupOnlyNoTransSkipsTheTransformation) {
  marid->noTransInSolo = true;
  quill->noTrans = true;
  const double t0 = Start({marid, quill, marid}, "0");
  // Three full turns of 1.8 s after the lead-in end at 6.5 + 5.4 = 11.9 s at the latest.
  Seconds(15);
  std::vector<std::string> clips;
  for (const auto& [t, clip] : Since(t0)) clips.push_back(clip);
  EXPECT_EQ(clips, (std::vector<std::string>{
                       "Audio/TransP/maridtrans", "Audio/Voice/maridvoice1", "Audio/Name/marid",
                       "Audio/Voice/quillvoice1", "Audio/Name/quill",
                       "Audio/TransP/maridtrans", "Audio/Voice/maridvoice1", "Audio/Name/marid"}))
      << "a card chosen twice is called twice";
}

TEST_F(RollCall, TheFinaleFollowsTheKeyAndTheMode) {
  struct Case {
    std::optional<std::string> remix;
    bool videoMode;
    const char* video;   // played, or null
    const char* sound;   // played, or null
    bool defaultLens;
  };
  // Video mode alone does not decide: "Marid21Quill" and "MaridBrantSorel" have videos and still
  // use their sounds. A missing sound falls back to the default lens, while a missing video plays
  // nothing, not even the sound that exists, and leaves the light as it was.
  const Case cases[] = {
      {"0", false, nullptr, nullptr, true},
      {"0", true, nullptr, nullptr, true},
      {std::nullopt, false, nullptr, nullptr, true},
      {"MaridQuill", true, "Video/MaridQuill", nullptr, false},
      {"MaridQuill", false, nullptr, "Audio/Skill/MaridQuill", false},
      {"Marid21Quill", true, nullptr, "Audio/Skill/Marid21Quill", false},
      {"MaridBrantSorel", true, nullptr, "Audio/Skill/MaridBrantSorel", false},
      {"NoSound", false, nullptr, nullptr, true},
      {"NoVideo", true, nullptr, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remix.value_or("(absent)") + (c.videoMode ? " in video mode" : ""));
    videoToggle->SetIsOnWithoutNotify(c.videoMode);
    // VideosPlayed does not filter by time, so the events of earlier cases have to go.
    trace->events.clear();
    // With no transformation the solo turn is short, and the finale falls at 6.5 + 0.95 + 0.6 =
    // 8.05 s.
    marid->noTrans = true;
    const double t0 = Start({marid}, c.remix);
    const double finale = 6.5 + kVoice - 0.25 + kName;
    Seconds(finale);
    // The small margin keeps a sound that starts exactly at the finale from being lost to
    // rounding.
    const auto sounds = Since(t0 + finale - 1e-6);
    EXPECT_EQ(sounds.empty() ? std::string() : sounds[0].second, c.sound ? c.sound : "");
    Seconds(0.2);
    const auto videosPlayed = VideosPlayed();
    EXPECT_EQ(videosPlayed.empty() ? std::string() : videosPlayed[0], c.video ? c.video : "");
    if (c.defaultLens) {
      EXPECT_EQ(LensColors(), std::make_pair(lens::red, lens::blue));
    } else if (!c.video && !c.sound) {
      EXPECT_EQ(LensColors(), std::make_pair(lens::red, lens::red)) << "the last hero's light stays";
    }
    // The finale uses up a key by setting it to "0", so it can't serve a second roll call, but an
    // absent key stays absent.
    EXPECT_EQ(wall->remix, c.remix ? std::optional<std::string>("0") : std::nullopt);
    // Outlasts the 3.5 s skill sound and the 2 s video before the next case begins.
    Seconds(4);
  }
}

// At 7 s marid's voice, begun at 6.75, is under way. His name still plays from 7.7 to 8.3 s; then
// no hero is left and the finale starts there, not at 10.1 s as with both heroes.
TEST_F(RollCall, ASelectionEmptiedMidwayGoesToTheFinale) {
  const double t0 = Start({marid, quill}, "MaridQuill");
  Seconds(7);
  wall->DestroyAllChar();
  Seconds(3);
  EXPECT_EQ(SoundCount("Audio/Voice/quillvoice1"), 0);
  EXPECT_NEAR(SoundTime("Audio/Skill/MaridQuill"), t0 + 6.75 + kVoice - 0.25 + kName, 1e-6)
      << "after the name under way";
  EXPECT_EQ(wall->remix, "0");
}

TEST_F(RollCall, GoneCardsAndMissingClipsAreSkipped) {
  Card* silent = AddCard(2, "lisko");  // no clips at all
  const double t0 = Start({silent, marid, quill}, "0");
  // Destroyed after it was selected and before its turn, so the roll call meets an entry whose
  // card is gone.
  scene->Destroy(quill->gameObject());
  Seconds(6.5);
  EXPECT_EQ(LensColors().first, lens::red) << "lisko's light: its colour is red by default";
  Seconds(5);
  const auto sounds = Since(t0);
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds[0].second, "Audio/TransP/maridtrans");
  // lisko's step takes 0.25 s and two frames at 60 a second, about 0.283 s, so marid starts at
  // about 6.783 s.
  EXPECT_NEAR(sounds[0].first, 6.5 + 0.25 + 2.0 / 60, 1e-6)
      << "after lisko's transformation step, its missing voice and name wait a frame each";
  EXPECT_EQ(SoundCount("Audio/Name/quill"), 0);
  EXPECT_EQ(LensColors(), std::make_pair(lens::red, lens::blue));
}

TEST_F(RollCall, TheWallMayGoWhileTheDeviceRunsIt) {
  Start({marid, quill}, "MaridQuill");
  Seconds(2);
  // Two seconds in, the coroutine is waiting in the lead-in; when it resumes it has to notice that
  // its wall is gone and finish without touching it.
  scene->Destroy(wall->gameObject());
  Seconds(12);
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(device->RunningCoroutines(), 0) << "the roll call ended with its wall";
}
