// The settings widgets on the smallest scenes that show them, with a preferences store of
// the test's own in a fresh folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Assets/Scripts/Settings/ImageSaver.h"
#include "Assets/Scripts/Settings/OpenWebPage.h"
#include "Assets/Scripts/Settings/ToggleSaver.h"
#include "Assets/Scripts/Settings/TwoObjectScaler.h"
#include "Assets/Scripts/Settings/VolumeSlider.h"
#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Transform.h"
#include "Engine/Storage/BinaryStringFile.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Storage/KeyValueStore.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "tests/Scripts/Settings/TraceCounts.h"
#include "tests/Support/RecordingOpener.h"
#include "tests/Support/TestPlatform.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

// Puts each settings widget beside its control, lets one frame pass so it restores its stored
// state, then changes the control and checks what reached the scene, the preferences and the disk.
// The in-memory store and its file are checked separately, since some widgets save at once and
// others leave that to the store. Trace counts show how often a value was written, which the final
// value alone would hide. The global preferences pointer is set in the constructor and cleared in
// the destructor, while the store it names still exists.
class SettingsWidgets : public test::SceneFixture {
 protected:
  SettingsWidgets() {
    SetDataFolder(dir.path());
    SetPrefs(&prefs);
  }
  ~SettingsWidgets() override { SetPrefs(nullptr); }

  // What the file holds: the store as the next start will read it.
  KeyValueStore& OnDisk() {
    // Each call reads the file anew and destroys the store of the previous call, so a returned
    // reference must not be kept across calls.
    disk = std::make_unique<KeyValueStore>(prefs.file());
    return *disk;
  }
  int PrefSets(const std::string& key) const {
    return settings_test::CountTrace(*trace, "prefs", "set", "key", key);
  }

  // Declared before the store, because members are built in this order and the store's path is
  // taken from this folder.
  test::TempDir dir;
  KeyValueStore prefs{dir.path() / "prefs.json"};
  std::unique_ptr<KeyValueStore> disk;
};

TEST_F(SettingsWidgets, VolumeStartsAtTheDefaultAndResetLeavesTheSliderWhereItIs) {
  auto* channel = Add<AudioSource>(Object("Channel"));
  auto* slider = Add<Slider>(Object("Slider"));
  // A range other than 0 to 1 is set first, so the check below shows that the widget itself sets
  // the range.
  slider->SetMaxValue(10);
  auto* widget = Add<VolumeSlider>(Object("Widget"));
  widget->audioSource = channel;
  widget->volumeSlider = slider;
  Frames(1);
  EXPECT_FLOAT_EQ(slider->maxValue(), 1) << "the range is 0 … 1";
  EXPECT_FLOAT_EQ(slider->value(), 0.7f);
  EXPECT_FLOAT_EQ(channel->volume(), 0.7f);
  EXPECT_FLOAT_EQ(prefs.GetFloat("GameVolume"), 0.7f);
  // Moving the slider to its start value could itself trigger a store, on top of the widget's own;
  // a count of 1 rules out the double write.
  EXPECT_EQ(PrefSets("GameVolume"), 1) << "placing the slider reaches the channel only once";

  slider->SetValue(0.2f);
  EXPECT_FLOAT_EQ(channel->volume(), 0.2f);
  EXPECT_FLOAT_EQ(prefs.GetFloat("GameVolume"), 0.2f);
  EXPECT_FALSE(OnDisk().HasKey("GameVolume")) << "the volume waits for the store to save";

  // Reset sets the channel and the stored value directly and does not touch the slider, which goes
  // on showing 0.2 while the volume is 0.7.
  widget->ResetToDefault();
  EXPECT_FLOAT_EQ(channel->volume(), 0.7f);
  EXPECT_FLOAT_EQ(prefs.GetFloat("GameVolume"), 0.7f);
  EXPECT_FLOAT_EQ(slider->value(), 0.2f);
}

// The control outlives its listener here. The stored 0.7 comes from the widget's first frame; a
// callback still attached would have turned it into 0.3.
TEST_F(SettingsWidgets, AWidgetDestroyedBeforeItsControlIsNoLongerCalled) {
  auto* slider = Add<Slider>(Object("Slider"));
  GameObject* holder = Object("Widget");
  Add<VolumeSlider>(holder)->volumeSlider = slider;
  Frames(1);
  scene->Destroy(holder);
  Frames(1);
  slider->SetValue(0.3f);
  EXPECT_FLOAT_EQ(prefs.GetFloat("GameVolume"), 0.7f);
}

// Where a value is stored, the scene state is the opposite of the expected one, so a saver that
// did nothing would fail. With no value stored, the scene's own state stays.
TEST_F(SettingsWidgets, AStoredToggleStateReadsAsOnOnlyWhenItIsOne) {
  struct Case {
    const char* name;
    void (*store)(KeyValueStore&);
    bool sceneState;
    bool shown;
    int warnings;  // a float where an integer belongs is said once
  };
  const Case cases[] = {
      {"1", [](KeyValueStore& s) { s.SetInt("ToggleState", 1); }, false, true, 0},
      {"0", [](KeyValueStore& s) { s.SetInt("ToggleState", 0); }, true, false, 0},
      {"2", [](KeyValueStore& s) { s.SetInt("ToggleState", 2); }, true, false, 0},
      {"float 1", [](KeyValueStore& s) { s.SetFloat("ToggleState", 1.0f); }, false, true, 1},
      {"float 0.5", [](KeyValueStore& s) { s.SetFloat("ToggleState", 0.5f); }, true, false, 1},
      {"absent", [](KeyValueStore&) {}, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share the default key, so the value left by the previous case has to go first.
    prefs.DeleteAll();
    c.store(prefs);
    auto* toggle = Add<Toggle>(Object(std::string("Toggle ") + c.name));
    toggle->SetIsOnWithoutNotify(c.sceneState);
    Add<ToggleSaver>(toggle->gameObject())->targetToggle = toggle;
    // Cleared just before the frame in which the state is restored, so that what is counted comes
    // from restoring.
    log.lines.clear();
    Frames(1);
    EXPECT_EQ(toggle->isOn(), c.shown);
    EXPECT_EQ(log.Count(LogLevel::Warning), c.warnings);
    EXPECT_EQ(static_cast<int>(log.lines.size()), c.warnings) << "restoring neither saves nor logs";
  }
}

TEST_F(SettingsWidgets, ToggleChangesAreOnDiskAtOnce) {
  auto* toggle = Add<Toggle>(Object("Toggle"));
  auto* saver = Add<ToggleSaver>(toggle->gameObject());
  saver->targetToggle = toggle;
  saver->saveKey = "VideoMode";
  Frames(1);

  toggle->SetIsOn(true);
  // The fallback of -1 is neither state, so a missing key cannot pass for a stored 0.
  EXPECT_EQ(OnDisk().GetInt("VideoMode", -1), 1);
  EXPECT_EQ(log.Count("Toggle状态已保存: True"), 1);
  toggle->SetIsOn(false);
  EXPECT_EQ(OnDisk().GetInt("VideoMode", -1), 0);
  EXPECT_EQ(log.Count("Toggle状态已保存: False"), 1);

  // Changing the toggle silently bypasses the saver: the file still holds 0 until the manual save
  // writes 1.
  toggle->SetIsOnWithoutNotify(true);
  saver->ManualSaveToggleState();
  EXPECT_EQ(OnDisk().GetInt("VideoMode", -1), 1);
  EXPECT_EQ(log.Count("手动保存完成，状态: True"), 1);

  saver->ClearSavedState();
  EXPECT_FALSE(OnDisk().HasKey("VideoMode"));
  EXPECT_TRUE(toggle->isOn());
  EXPECT_EQ(log.Count("已清除保存的Toggle状态"), 1);
}

// Two straight pieces meet at 0.5. With 1 / 3 / 4, a slider at 0.25 is halfway from 1 to 3 and
// gives 2, and 0.75 is halfway from 3 to 4 and gives 3.5. Positions outside 0 to 1 are held at the
// ends: -1 gives the lowest scale and 3 the highest.
TEST_F(SettingsWidgets, SliderToScaleMeetsTheDefaultInTheMiddle) {
  struct Case {
    float v, lo, mid, hi, scale;
  };
  const Case cases[] = {
      {0, 0.5f, 1, 2, 0.5f},       {0.25f, 0.5f, 1, 2, 0.75f}, {0.5f, 0.5f, 1, 2, 1},
      {0.75f, 0.5f, 1, 2, 1.5f},   {1, 0.5f, 1, 2, 2},         {-1, 0.5f, 1, 2, 0.5f},
      {3, 0.5f, 1, 2, 2},          {0.25f, 1, 3, 4, 2},        {0.75f, 1, 3, 4, 3.5f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(TwoObjectScaler::SliderToScale(c.v, c.lo, c.mid, c.hi), c.scale)
        << "v " << c.v << " on " << c.lo << " / " << c.mid << " / " << c.hi;
  }
}

// Slider A has a stored position and B has none, so one frame covers both starts: 0.25 becomes a
// scale of 0.75, and B falls back to the middle and a scale of 1.
TEST_F(SettingsWidgets, ScalerRestoresBothObjectsAndResetSkipsASliderAlreadyInTheMiddle) {
  prefs.SetFloat("ScaleSliderA", 0.25f);
  GameObject* a = Object("A");
  GameObject* b = Object("B");
  auto* sliderA = Add<Slider>(Object("SliderA"));
  auto* sliderB = Add<Slider>(Object("SliderB"));
  auto* scaler = Add<TwoObjectScaler>(Object("Scaler"));
  scaler->objectA = a;
  scaler->sliderA = sliderA;
  scaler->objectB = b;
  scaler->sliderB = sliderB;
  scaler->maxScaleB = 3;
  Frames(1);
  EXPECT_FLOAT_EQ(sliderA->value(), 0.25f);
  EXPECT_FLOAT_EQ(a->transform().localScale().y, 0.75f);
  EXPECT_FLOAT_EQ(sliderB->value(), 0.5f);
  EXPECT_FLOAT_EQ(b->transform().localScale().y, 1);
  EXPECT_FLOAT_EQ(prefs.GetFloat("ScaleSliderB", -1), 0.5f) << "both positions are stored";

  sliderB->SetValue(1);
  EXPECT_FLOAT_EQ(b->transform().localScale().x, 3);
  sliderA->SetValue(0.5f);
  // A scale that no slider position can give here serves as a marker. Slider A is already at 0.5,
  // so the reset causes no change, and the 4 would be lost if the scale were applied anyway.
  a->transform().SetLocalScale({4, 4, 4});
  const int setsOfA = PrefSets("ScaleSliderA");
  scaler->ResetToDefault();
  EXPECT_FLOAT_EQ(b->transform().localScale().x, 1);
  EXPECT_FLOAT_EQ(prefs.GetFloat("ScaleSliderB"), 0.5f);
  EXPECT_FLOAT_EQ(a->transform().localScale().x, 4) << "slider A did not move";
  EXPECT_EQ(PrefSets("ScaleSliderA"), setsOfA);
}

using eng::test::RecordingOpener;

TEST_F(SettingsWidgets, ABlankLinkWarnsAndOpensNothing) {
  RecordingOpener opener;
  eng::test::TestPlatform platform;
  platform.opener = &opener;
  auto* link = Add<OpenWebPage>(Object("Link"));
  // The last case holds an ideographic space and a no-break space, so blank covers more than the
  // ASCII whitespace.
  for (const char* blank : {"", "   ", "\t\r\n", "\u3000\u00A0 "}) {
    SCOPED_TRACE(blank);
    log.lines.clear();
    link->url = blank;
    link->Open();
    EXPECT_EQ(log.Count("URL为空！"), 1);
  }
  EXPECT_TRUE(opener.urls.empty());
  EXPECT_EQ(trace->Count("url"), 0);

  link->url = " https://example.com/riseeye?a=1&b=2 ";
  link->Open();
  EXPECT_EQ(opener.urls, std::vector<std::string>{"https://example.com/riseeye?a=1&b=2"})
      << "opened as it was checked, without the spaces around it";
  EXPECT_EQ(trace->Count("url"), 1);
}

// The file exists before the widget's first frame, and there are three occasions to overwrite it:
// saving without a sprite, setting a null one, and tearing down the scene. The trace shows that no
// write took place, not even one of equal content.
TEST_F(SettingsWidgets, AStoreWithoutASpriteWritesNothing) {
  const std::string before = EncodeStringFile("bg2");
  const auto file = dir.Write("imageData.dat", before);
  GameObject* background = Object("Background");
  Add<Image>(background);
  auto* store = Add<ImageSaver>(background);
  Frames(1);
  store->SaveSprite();
  store->SetAndSaveNewSprite(nullptr);
  scene->Teardown();
  EXPECT_EQ(settings_test::CountTrace(*trace, "file", "write", "path", "imageData.dat"), 0);
  EXPECT_EQ(LoadStringFile(file).value, "bg2");
}
