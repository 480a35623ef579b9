// Resources by path: the generated index, kind filtering, names with dots, paths that would
// leave the root, and background loads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Core/Log.h"
#include "Engine/Resources/Resources.h"
#include "Engine/Video/MediaSystem.h"
#include "tests/Support/SceneFixture.h"
#include "tests/Support/TempDir.h"

using namespace eng;

namespace {
ResourceStore OpenFixture(const test::TempDir& dir) {
  dir.Write("index.json", R"({"version": 1, "resources": [
    {"path": "Image/background/sky.night", "kind": "sprite", "file": "Image/background/sky.night.png",
     "width": 360, "height": 640},
    {"path": "Image/Figure/feet", "kind": "sprite", "file": "Image/Figure/feet.png",
     "width": 80, "height": 160, "pivot": [0.5, 0], "pixelsPerUnit": 40},
    {"path": "Image/Figure/odd", "kind": "sprite", "file": "Image/Figure/odd.png",
     "width": 8, "height": 8, "pivot": [0.5], "pixelsPerUnit": -1},
    {"path": "Audio/touch", "kind": "audio", "file": "Audio/touch.wav", "length": 0.42},
    {"path": "Audio/Touch", "kind": "audio", "file": "Audio/Touch.wav", "length": 1.5},
    {"path": "Video/Kaelo", "kind": "video", "file": "Video/Kaelo.webm", "length": 2.0},
    {"path": "Data/table", "kind": "data", "file": "Data/table.json"},
    {"path": "../escape", "kind": "audio", "file": "x.wav", "length": 1}
  ]})");
  dir.Write("Data/table.json", "{\"rows\": []}");
  ResourceStore store;
  std::string error;
  EXPECT_TRUE(store.Open(dir.path(), &error)) << error;
  return store;
}
}  // namespace

TEST(Resources, LoadsByPathWithKindFilteringAndDots) {
  test::TempDir dir;
  ResourceStore store = OpenFixture(dir);
  SpritePtr sky = store.LoadSprite("Image/background/sky.night");
  ASSERT_TRUE(sky);
  EXPECT_EQ(sky->name, "sky.night");
  EXPECT_EQ(sky->width, 360);
  EXPECT_FALSE(store.LoadAudio("Image/background/sky.night")) << "another kind reads absent";
  EXPECT_FALSE(store.LoadSprite("Image/background/sky")) << "no extension guessing";
  EXPECT_EQ(sky->pivot, (Vec2{0.5f, 0.5f})) << "an index entry without a pivot is centred";
  EXPECT_EQ(sky->pixelsPerUnit, 100);
  SpritePtr feet = store.LoadSprite("Image/Figure/feet");
  EXPECT_EQ(feet->pivot, (Vec2{0.5f, 0.f}));
  EXPECT_EQ(feet->pixelsPerUnit, 40);
  SpritePtr odd = store.LoadSprite("Image/Figure/odd");
  EXPECT_EQ(odd->pivot, (Vec2{0.5f, 0.5f})) << "an unusable pivot keeps the centre";
  EXPECT_EQ(odd->pixelsPerUnit, 100) << "an unusable scale keeps 100";
  EXPECT_DOUBLE_EQ(store.LoadAudio("Audio/touch")->length, 0.42);
  EXPECT_DOUBLE_EQ(store.LoadAudio("Audio/Touch")->length, 1.5) << "paths are case-sensitive";
  EXPECT_EQ(store.LoadVideo("Video/Kaelo")->name, "Kaelo");
  EXPECT_EQ(store.LoadData("Data/table")->text, "{\"rows\": []}");
  EXPECT_FALSE(store.LoadAudio("Audio/missing"));
  EXPECT_EQ(store.LoadCount("Audio/touch"), 1);
  EXPECT_EQ(store.LoadCount("Audio/missing"), 1) << "a miss is a load too";
}

// A sound had ready ahead reaches the device through the load listener with its file, yet
// is no load: nothing counted (so a first play still loads it and is traced as a load).
TEST(Resources, ASoundPreparedAheadReachesTheListenerWithoutALoad) {
  test::TempDir dir;
  ResourceStore store = OpenFixture(dir);
  std::vector<std::string> told;
  store.SetLoadListener([&](const Asset& asset, AssetKind kind) {
    if (kind == AssetKind::Audio) told.push_back(asset.path + " " + asset.file);
  });
  EXPECT_TRUE(store.PrepareAudio("Audio/Touch"));
  EXPECT_FALSE(store.PrepareAudio("Audio/missing"));
  EXPECT_FALSE(store.PrepareAudio("Video/Kaelo")) << "only a sound";
  EXPECT_FALSE(store.PrepareAudio("../escape"));
  ASSERT_EQ(told.size(), 1u);
  EXPECT_TRUE(told[0].starts_with("Audio/Touch ")) << told[0];
  EXPECT_TRUE(told[0].ends_with("Audio/Touch.wav")) << told[0];
  EXPECT_EQ(store.LoadCount("Audio/Touch"), 0);
  EXPECT_EQ(store.TotalLoads(), 0);
}

TEST(Resources, PathsThatLeaveTheRootAreRefused) {
  test::TempDir dir;
  LogCapture log;
  ResourceStore store = OpenFixture(dir);
  ASSERT_EQ(log.lines.size(), 1u) << "the stray index entry is named once";
  EXPECT_EQ(log.lines[0].level, LogLevel::Warning);
  EXPECT_NE(log.lines[0].message.find("path \"../escape\", file \"x.wav\""), std::string::npos)
      << log.lines[0].message;
  for (const char* bad : {"../escape", "/etc/passwd", "Audio/../../x", "Audio//touch", "./Audio/touch",
                          "Audio\\touch", ""})
    EXPECT_FALSE(ResourceStore::IsSafePath(bad)) << bad;
  EXPECT_FALSE(store.Exists("../escape", AssetKind::Audio)) << "an index entry outside the root is skipped";
}

TEST(Resources, AnEntrysFileIsJoinedToTheRootHoweverTheRootIsSpelled) {
  test::TempDir dir;
  OpenFixture(dir);
  const std::filesystem::path root = dir.path();
  for (const std::filesystem::path& spelling : {root, root / ""}) {
    ResourceStore store;
    std::string error;
    ASSERT_TRUE(store.Open(spelling, &error)) << error;
    EXPECT_EQ(store.LoadSprite("Image/Figure/feet")->file, (root / "Image/Figure/feet.png").string())
        << spelling;
    EXPECT_EQ(store.LoadData("Data/table")->text, "{\"rows\": []}") << spelling;
  }
}

TEST(Resources, MissingOrDamagedIndexIsReported) {
  test::TempDir dir;
  ResourceStore store;
  std::string error;
  EXPECT_FALSE(store.Open(dir.path(), &error));
  EXPECT_NE(error.find("no resource index"), std::string::npos);
  dir.Write("index.json", "{\"resources\": [{\"path\": 3}]}");
  EXPECT_FALSE(store.Open(dir.path(), &error));
  EXPECT_NE(error.find("bad entry"), std::string::npos);
  EXPECT_FALSE(store.LoadAudio("Audio/touch"));
}

class BackgroundLoad : public test::SceneFixture {};

TEST_F(BackgroundLoad, CompletesInALaterFrame) {
  resources.Add("Audio/BGM/Song", AssetKind::Audio, "song.wav", 20);
  scene->System<MediaSystem>();
  Frames(1);
  auto request = resources.LoadAsync("Audio/BGM/Song", AssetKind::Audio, scene->clock().frame());
  auto missing = resources.LoadAsync("Audio/BGM/None", AssetKind::Audio, scene->clock().frame());
  EXPECT_FALSE(request->done);
  Frames(1);
  EXPECT_TRUE(request->done);
  ASSERT_TRUE(request->asset);
  EXPECT_TRUE(missing->done);
  EXPECT_FALSE(missing->asset);
}
