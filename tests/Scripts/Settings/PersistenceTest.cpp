// What survives a restart: the background picture in its file, the widgets' values in the
// preferences, and what a damaged or unwritable file does to them.
#include <gtest/gtest.h>

#include "Assets/Scripts/Settings/ImageSaver.h"
#include "Engine/Storage/BinaryStringFile.h"
#include "tests/Scripts/Settings/SettingsSession.h"
#include "tests/Scripts/Settings/TraceCounts.h"

using namespace settings_test;

TEST_F(SettingsSession, TheChosenBackgroundComesBackWithItsWholeName) {
  Start();
  EXPECT_EQ(BackgroundPath(), "Image/background/bg1");
  EXPECT_FALSE(fs::exists(imageFile()));
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0);

  // The first click creates the file. It stores the name alone, without the folder
  // Image/background, so a restore has to add the folder again.
  Run("click /Panel/Bg2");
  EXPECT_EQ(Read(imageFile()), eng::EncodeStringFile("bg2")) << "written at once";
  Run("click /Panel/Sky");
  EXPECT_EQ(BackgroundPath(), "Image/background/sky.night");
  EXPECT_EQ(Read(imageFile()), eng::EncodeStringFile("sky.night")) << "only the second choice";
  EXPECT_EQ(CountTrace(trace, "file", "write", "path", "imageData.dat"), 2);

  Restart();
  EXPECT_EQ(BackgroundPath(), "Image/background/sky.night") << "not the picture named sky";
  EXPECT_EQ(Get<ImageSaver>("/Back/Background")->spriteName, "sky.night");
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 0);
}

// A valid file naming a picture the resources lack is the user's choice all the same: each
// start warns and shows the scene's picture, and the file stays as it is until the user
// chooses again (with resources that have the picture, it would come back).
TEST_F(SettingsSession, AStoredPictureTheResourcesLackIsKeptUntilTheUserChoosesAgain) {
  Start();
  // This picture lies in Image/Other, but only its name, pic, is stored. The restore looks in
  // Image/background, where the index has no such picture, so the test gets its missing picture
  // without touching the resources.
  Run("click /Panel/Other");
  EXPECT_EQ(BackgroundPath(), "Image/Other/pic");
  EXPECT_EQ(Read(imageFile()), eng::EncodeStringFile("pic"));

  for (int start = 1; start <= 2; ++start) {
    Restart();
    EXPECT_EQ(log.Count("无法加载 Sprite: Image/background/pic"), start);
    EXPECT_EQ(BackgroundPath(), "Image/background/bg1");
    EXPECT_EQ(Read(imageFile()), eng::EncodeStringFile("pic")) << "not overwritten at teardown";
  }
  Run("click /Panel/Sky");
  EXPECT_EQ(Read(imageFile()), eng::EncodeStringFile("sky.night")) << "the new choice is saved";
  Restart();
  EXPECT_EQ(BackgroundPath(), "Image/background/sky.night");
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 2);
}

TEST_F(SettingsSession, ADamagedImageFileIsKeptAsideAndTheSceneBackgroundStays) {
  const std::string truncated = eng::EncodeStringFile("bg2").substr(0, 20);
  // The explicit length is needed because the text contains zero bytes and starts with one;
  // without it the string would be empty. It has to match the number of bytes in the literal.
  const std::string notAString = std::string("\x00\x01\x00\x00\x00\xFF\xFF\xFF\xFF\x01\x00\x00"
                                             "\x00\x00\x00\x00\x00\x05\x01\x00\x00\x00\x0B", 23);
  for (const std::string& damaged : {std::string("{\"name\": \"bg2\"}"), truncated, notAString}) {
    SCOPED_TRACE(damaged);
    // Each round starts from an empty data folder and log: a fresh image file or a .damaged copy
    // from the round before would otherwise pass for this round's, and the warning counts would
    // add up.
    fs::remove_all(data());
    dir.Write("data/imageData.dat", damaged);
    log.lines.clear();
    Start();
    EXPECT_EQ(BackgroundPath(), "Image/background/bg1");
    EXPECT_EQ(Warnings("imageData.dat"), 1);
    EXPECT_EQ(Read(data() / "imageData.dat.damaged"), damaged);

    // The damaged file has been moved aside, so the scene's bg1 can be stored without loss. The
    // second start reads that file without a warning, which keeps the count at 1.
    Restart();
    EXPECT_EQ(Read(imageFile()), eng::EncodeStringFile("bg1")) << "a fresh file";
    EXPECT_EQ(log.Count(eng::LogLevel::Warning), 1);
    // Start runs again in the next round, so the session is ended here first, before its folder is
    // removed.
    session.Shutdown();
  }
}

TEST_F(SettingsSession, AnUnwritableImageFileKeepsThePictureShown) {
  // A data folder under a plain file can never be created.
  dir.Write("blocker", "");
  Start(dir.path() / "blocker" / "data");
  Run("click /Panel/Sky");
  EXPECT_EQ(BackgroundPath(), "Image/background/sky.night");
  EXPECT_EQ(Get<ImageSaver>("/Back/Background")->spriteName, "") << "nothing was saved";
  EXPECT_GE(log.Count(eng::LogLevel::Error), 1);
}

TEST_F(SettingsSession, WidgetsBringBackTheirValues) {
  Start();
  // The scene gives the channel volume 1, so 0.7 can only come from the widget's default.
  EXPECT_FLOAT_EQ(Get<eng::Slider>("/Panel/Volume")->value(), 0.7f);
  EXPECT_FLOAT_EQ(Get<eng::AudioSource>("/Channel")->volume(), 0.7f);
  EXPECT_FLOAT_EQ(session.prefs()->GetFloat("GameVolume"), 0.7f) << "written back at start";

  Run("slide /Panel/Volume 0.25");
  Run("toggle /Panel/Mode on");
  Run("slide /Panel/SizeA 0.75");
  Run("slide /Panel/SizeB 0");
  EXPECT_EQ(log.Count("Toggle状态已保存: True"), 1);

  Restart();
  EXPECT_FLOAT_EQ(Get<eng::Slider>("/Panel/Volume")->value(), 0.25f);
  EXPECT_FLOAT_EQ(Get<eng::AudioSource>("/Channel")->volume(), 0.25f);
  EXPECT_TRUE(Get<eng::Toggle>("/Panel/Mode")->isOn());
  EXPECT_EQ(log.Count("Toggle状态已保存: True"), 1) << "restoring neither saves nor logs";
  EXPECT_FLOAT_EQ(Get<eng::Slider>("/Panel/SizeA")->value(), 0.75f);
  // Slider 0.75 is halfway between the middle, scale 1, and the upper end, scale 2, hence 1.5;
  // slider 0 is the lower end, 0.5.
  EXPECT_FLOAT_EQ(session.scene()->FindPath("/ObjectA")->transform().localScale().x, 1.5f);
  EXPECT_FLOAT_EQ(session.scene()->FindPath("/ObjectB")->transform().localScale().z, 0.5f);

  // A forgotten toggle state gives the toggle back its scene state.
  Run("call /Panel ToggleSaver.ClearSavedState");
  EXPECT_TRUE(Get<eng::Toggle>("/Panel/Mode")->isOn()) << "the toggle keeps its state until then";
  Restart();
  EXPECT_FALSE(Get<eng::Toggle>("/Panel/Mode")->isOn());
}

TEST_F(SettingsSession, ADamagedStoreFileStartsFromDefaultsAndLosesNothingNew) {
  // The text breaks off inside the stored volume. The 0.7 below shows that the part that can still
  // be read, 0.1, is not used.
  dir.Write("data/prefs.json", "{\"version\": 1, \"values\": {\"GameVolume\": 0.1");
  Start();
  EXPECT_EQ(Warnings("prefs.json"), 1);
  EXPECT_TRUE(fs::exists(data() / "prefs.json.damaged"));
  EXPECT_FLOAT_EQ(Get<eng::AudioSource>("/Channel")->volume(), 0.7f);
  EXPECT_FALSE(Get<eng::Toggle>("/Panel/Mode")->isOn());
  EXPECT_FLOAT_EQ(session.scene()->FindPath("/ObjectA")->transform().localScale().x, 1.0f);

  Run("slide /Panel/Volume 0.4");
  Run("toggle /Panel/Mode on");
  Restart();
  EXPECT_FLOAT_EQ(Get<eng::AudioSource>("/Channel")->volume(), 0.4f);
  EXPECT_TRUE(Get<eng::Toggle>("/Panel/Mode")->isOn());
  // One warning over two starts: the store written after the damage is valid again and holds both
  // new values.
  EXPECT_EQ(log.Count(eng::LogLevel::Warning), 1);
}
