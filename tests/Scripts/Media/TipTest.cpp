// The voice-line service: which list a press speaks from, each list's own wrapping place,
// the subtitle that lasts exactly as long as its line, and the voice lines of a scene file.
// A device and a wall of the test's own stand in for the real ones.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Media/SoundManager.h"
#include "Assets/Scripts/Media/Tip.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "Engine/SceneFile/AssetsRoot.h"
#include "Engine/SceneFile/SceneLoader.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {
class Voices : public test::SceneFixture {
 protected:
  void SetUp() override {
    for (const auto& [path, seconds] : std::vector<std::pair<std::string, double>>{{"main/1", 0.5},
                                                                                   {"main/2", 1.0},
                                                                                   {"main/3", 0.25},
                                                                                   {"short", 0.5},
                                                                                   {"long", 1.0},
                                                                                   {"dia", 2.0}})
      resources.Add("Audio/Voices/" + path, AssetKind::Audio, path + ".wav", seconds);

    GameObject* object = Object("Tip");
    voice = Add<AudioSource>(object);
    tip = Add<Tip>(object);
    subtitle = Add<TextMesh>(Object("Subtitle"));
    close = Object("Close", nullptr, false);
    tip->textMesh = subtitle;
    tip->CloseButton = close;
    tip->audioSource = voice;
    tip->audioList = {Line("main/1", "one"), Line("main/2", "two"), Line("main/3", "three")};

    GameObject* sounds = Object("SoundManager");
    effects = Add<AudioSource>(sounds);
    Add<SoundManager>(sounds);
    device = Add<VessaRiseEye>(Object("Device"));
    wall = Add<Wall>(Object("Wall"));
    Frames(1);
  }

  AudioContent Line(const std::string& name, std::string words) {
    return {resources.LoadAudio("Audio/Voices/" + name), std::move(words)};
  }
  // Clips started on the voice channel, in order.
  std::vector<std::string> Spoken() const {
    std::vector<std::string> out;
    for (const auto& e : trace->Of("sound"))
      if (e["source"] == "/Tip") out.push_back(e["clip"].get<std::string>().substr(13));
    return out;
  }
  bool SubtitleUp(const std::string& words) const {
    return tip->isShow && close->activeSelf() && subtitle->text() == words;
  }
  bool SubtitleClosed() const {
    return !tip->isShow && !close->activeSelf() && subtitle->text().empty();
  }

  AudioSource* voice = nullptr;
  AudioSource* effects = nullptr;
  Tip* tip = nullptr;
  TextMesh* subtitle = nullptr;
  GameObject* close = nullptr;
  VessaRiseEye* device = nullptr;
  Wall* wall = nullptr;
};
}  // namespace

TEST_F(Voices, EachPressSpeaksTheNextLineWithItsSubtitleForExactlyItsLength) {
  EXPECT_EQ(Tip::instance.get(), tip);
  const std::vector<std::pair<std::string, int>> expected{
      {"one", 30}, {"two", 60}, {"three", 15}, {"one", 30}, {"two", 60}};
  for (const auto& [words, frames] : expected) {
    tip->PlayVoice();
    EXPECT_TRUE(SubtitleUp(words)) << words;
    EXPECT_FLOAT_EQ(tip->curLength, frames / 60.0f);
    Frames(frames - 1);
    EXPECT_TRUE(SubtitleUp(words)) << words << " until the line ends";
    Frames(1);
    EXPECT_TRUE(SubtitleClosed()) << words << " closes as the line ends";
  }
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"main/1", "main/2", "main/3", "main/1", "main/2"}));
  EXPECT_EQ(tip->MainCnt, 2);
}

TEST_F(Voices, TheFormKeyPicksTheListAndEachListKeepsItsOwnPlace) {
  struct Case {
    const char* form;
    std::vector<AudioContent> Tip::*list;
    int Tip::*counter;
  };
  const std::vector<Case> cases{
      {"", &Tip::audioList, &Tip::MainCnt},
      {"Kaelo", &Tip::audioListKaelo, &Tip::KaeloCnt},
      {"Kaelou", &Tip::audioListKaelou, &Tip::KaelouCnt},
      {"KaeloPelioRise", &Tip::audioListKaeloc, &Tip::KaelocCnt},
      {"KaeloBeyond", &Tip::audioListKaelobeyond, &Tip::KaelobeyondCnt},
      {"Kaeloyx", &Tip::audioListKaeloyx, &Tip::KaeloyxCnt},
      {"Kaelosy", &Tip::audioListKaelosy, &Tip::KaelosyCnt},
      {"Kaelousy", &Tip::audioListKaelousy, &Tip::KaelousyCnt},
      {"Kaelousyy", &Tip::audioListKaelousyy, &Tip::KaelousyyCnt},
  };
  for (const Case& c : cases)
    tip->*c.list = {Line("short", std::string(c.form) + " 1"),
                    Line("long", std::string(c.form) + " 2")};
  for (const Case& c : cases) {
    device->Trans = c.form;
    tip->PlayVoice();
    EXPECT_EQ(subtitle->text(), std::string(c.form) + " 1");
    EXPECT_EQ(tip->*c.counter, 1) << c.form;
  }
  device->Trans = "Kaelo";
  tip->PlayVoice();
  EXPECT_EQ(subtitle->text(), "Kaelo 2") << "each list went on where it stopped";
  EXPECT_EQ(tip->KaeloCnt, 0) << "and wraps";
}

TEST_F(Voices, TheThreeKaeloFormsShareOneListAndAnUnknownFormSaysNothing) {
  tip->audioListKaelo = {Line("main/1", "a"), Line("main/2", "b"), Line("main/3", "c")};
  for (const char* form : {"Kaelo", "Kaelored", "Kaeloblue"}) {
    device->Trans = form;
    tip->PlayVoice();
  }
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"main/1", "main/2", "main/3"}));
  EXPECT_EQ(tip->KaeloCnt, 0);

  device->Trans = "kaelo";  // compared exactly
  tip->PlayVoice();
  EXPECT_EQ(Spoken().size(), 3u);
  EXPECT_EQ(tip->MainCnt, 0);
  EXPECT_EQ(tip->KaeloCnt, 0);
}

TEST_F(Voices, WhileWaitingThePressPlaysTheWaitingLineAndCutsTheVoiceOnly) {
  tip->PlayVoice();  // "one", 0.5 s
  Frames(6);
  device->isWaiting = true;
  wall->canTouch = true;  // the waiting loop comes first
  tip->PlayVoice();
  EXPECT_EQ(voice->ActiveOneShots(), 0) << "the line under the subtitle is cut off";
  EXPECT_EQ(effects->ActiveOneShots(), 1);
  EXPECT_EQ(trace->Of("sound").back()["clip"], "Audio/Voices/dia");
  EXPECT_EQ(tip->MainCnt, 1);
  EXPECT_EQ(tip->WallCnt, 0);
  EXPECT_TRUE(SubtitleUp("one")) << "the subtitle keeps its time";
  Frames(24);
  EXPECT_TRUE(SubtitleClosed());
}

TEST_F(Voices, TheOpenWallSpeaksFromItsOwnListInEveryForm) {
  tip->audioListWall = {Line("short", "wall 1"), Line("long", "wall 2")};
  wall->canTouch = true;
  for (const char* form : {"Kaelosy", "", "Unknown"}) {
    device->Trans = form;
    tip->PlayVoice();
  }
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"short", "long", "short"}));
  EXPECT_EQ(tip->WallCnt, 1);
  EXPECT_EQ(tip->MainCnt, 0);
}

TEST_F(Voices, ANewSubtitleReplacesTheOldOneAndOnlyItsOwnTimerClosesIt) {
  tip->audioList = {Line("short", "first"), Line("long", "second")};
  tip->PlayVoice();
  Frames(15);
  tip->PlayVoice();
  EXPECT_EQ(voice->ActiveOneShots(), 1) << "the first line was cut off";
  EXPECT_TRUE(SubtitleUp("second"));
  Frames(30);  // past the first line's end
  EXPECT_TRUE(SubtitleUp("second")) << "the first line's timer was cancelled";
  Frames(29);
  EXPECT_TRUE(SubtitleUp("second"));
  Frames(1);
  EXPECT_TRUE(SubtitleClosed());
}

TEST_F(Voices, ALineWithoutWordsLeavesTheSubtitleAndIsNotCutOff) {
  tip->audioList = {Line("short", "words"), Line("long", ""), Line("long", "")};
  tip->PlayVoice();
  Frames(6);
  tip->PlayVoice();
  EXPECT_TRUE(SubtitleUp("words")) << "untouched by a line without words";
  EXPECT_FLOAT_EQ(tip->curLength, 1.0f);
  Frames(24);
  EXPECT_TRUE(SubtitleClosed()) << "closed at its own time";
  EXPECT_EQ(voice->ActiveOneShots(), 1);
  tip->PlayVoice();
  EXPECT_EQ(voice->ActiveOneShots(), 2) << "no subtitle up: the new line plays over the old";
}

TEST_F(Voices, ShowTipForNoTimeClosesInALaterFrame) {
  tip->ShowTip("card words", 0);
  EXPECT_TRUE(SubtitleUp("card words"));
  Frames(1);
  EXPECT_TRUE(SubtitleClosed());
}

TEST_F(Voices, ChangeWordRetimesTheTextWithoutShowingTheCloseControl) {
  tip->ChangeWord("changed");
  EXPECT_EQ(subtitle->text(), "changed");
  EXPECT_FALSE(tip->isShow);
  EXPECT_FALSE(close->activeSelf());

  tip->ShowTip("up", 0.5f);
  tip->ChangeWord("changed again");
  EXPECT_TRUE(tip->isShow);
  Frames(60);
  EXPECT_EQ(subtitle->text(), "changed again") << "the subtitle's own timer was cancelled";
  Frames(60);
  EXPECT_TRUE(SubtitleClosed()) << "2 s after the change";
}

TEST_F(Voices, CloseSoundStopsTheVoiceAndClosesWhileCloseTipLeavesTheVoice) {
  tip->PlayVoice();
  tip->CloseTip();
  EXPECT_TRUE(SubtitleClosed());
  EXPECT_EQ(voice->ActiveOneShots(), 1);
  tip->PlayVoice();
  tip->CloseSound();
  EXPECT_TRUE(SubtitleClosed());
  EXPECT_EQ(voice->ActiveOneShots(), 0);
  tip->ShowTip("later", 5);
  Frames(60);  // the first line's pending close finds the new subtitle replaced it
  EXPECT_TRUE(SubtitleUp("later"));
}

TEST_F(Voices, PlaySoundLoadsEachTimeAndKeepsCurLengthOnAMiss) {
  tip->PlaySound("Audio/Voices/long");
  tip->PlaySound("Audio/Voices/long");
  EXPECT_EQ(resources.LoadCount("Audio/Voices/long"), 2) << "not cached";
  EXPECT_EQ(voice->ActiveOneShots(), 2);
  EXPECT_FLOAT_EQ(tip->curLength, 1.0f);
  tip->PlaySound("Audio/Voices/none");
  EXPECT_FLOAT_EQ(tip->curLength, 1.0f);
  EXPECT_EQ(voice->ActiveOneShots(), 2);
}

TEST_F(Voices, BrokenListsWarnAndPlayNothingWithoutBreakingTheRotation) {
  tip->audioList.clear();
  tip->PlayVoice();
  EXPECT_EQ(log.Count("[Tip] The voice list has no lines; nothing plays."), 1);
  EXPECT_EQ(tip->MainCnt, 0);

  tip->audioList = {Line("short", "first"), AudioContent{nullptr, "no clip"},
                    Line("long", "third")};
  tip->MainCnt = 7;  // out of range, as a scene may set it
  tip->PlayVoice();
  EXPECT_TRUE(SubtitleUp("first")) << "an out-of-range counter starts over";
  tip->PlayVoice();
  EXPECT_EQ(log.Count("[Tip] A voice line has no clip; it is skipped."), 1);
  EXPECT_EQ(tip->curLength, 0);
  tip->PlayVoice();
  EXPECT_TRUE(SubtitleUp("third"));
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"short", "long"}));
  EXPECT_EQ(tip->MainCnt, 0);
}

TEST_F(Voices, TheServiceWorksWithoutADeviceOrAWall) {
  scene->Destroy(device->gameObject());
  scene->Destroy(wall->gameObject());
  tip->PlayVoice();
  EXPECT_TRUE(SubtitleUp("one")) << "the first form's list";
}

TEST(VoiceLineFile, LinesLoadFromTheSceneAndBadOnesFailTheLoad) {
  test::TempDir dir;
  ResourceStore resources;
  resources.Add("Audio/Voices/main/1", AssetKind::Audio, "1.wav", 0.5);
  SetResources(&resources);
  SetAssetsRoot(dir.path());
  auto load = [&](const std::string& list, std::string* error) {
    dir.Write("Scenes/Voices.scene.json",
              R"({"objects": [{"name": "Tip", "components": [{"type": "Tip", "audioList": )" +
                  list + "}]}]}");
    Scene scene(1);
    const bool ok = LoadScene(scene, dir.path() / "Scenes/Voices.scene.json", error);
    GameObject* object = scene.FindPath("/Tip");
    return ok && object ? object->GetComponent<Tip>()->audioList : std::vector<AudioContent>{};
  };
  std::string error;
  const auto lines = load(R"([{"audioClip": "Audio/Voices/main/1", "words": "Hi."},
                              {"audioClip": "Audio/Voices/main/1"}])",
                          &error);
  ASSERT_EQ(lines.size(), 2u) << error;
  EXPECT_EQ(lines[0].audioClip->length, 0.5);
  EXPECT_EQ(lines[0].words, "Hi.");
  EXPECT_EQ(lines[1].words, "") << "a line without words";

  for (const char* bad : {R"([{"clip": "Audio/Voices/main/1"}])", R"(["Audio/Voices/main/1"])"}) {
    error.clear();
    EXPECT_TRUE(load(bad, &error).empty()) << bad;
    EXPECT_NE(error.find("audioList"), std::string::npos) << error;
  }
  SetResources(nullptr);
}
