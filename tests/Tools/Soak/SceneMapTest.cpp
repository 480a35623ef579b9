// The soak's scene map: read with the script reader into typed steps, and a line that cannot
// be read (a bad number above all) stops the reading with a message naming it.
#include <gtest/gtest.h>

#include <sstream>

#include "Tools/Soak/SceneMap.h"
#include "tests/Support/TempDir.h"

namespace soak {
namespace {

bool Read(const std::string& text, SceneMap& map, std::string* error) {
  std::istringstream in(text);
  return ReadSceneMap(in, "m.txt", map, error);
}

TEST(SceneMap, LinesBecomeTheMapAndEachStepJoinsTheTrickAboveIt) {
  SceneMap map;
  std::string error;
  ASSERT_TRUE(Read(R"(# the scene's parts
device-button /World/Button
colliders /World /Other
before-last-press "/Canvas/A Skip"
state /World

trick "first one" transformation
  wait 0.5
  maybe 0.25 toggle /Canvas/T off
trick second wall-choice
  tapsome /Wall 1 3 0.3 0.8
)",
                   map, &error))
      << error;
  EXPECT_EQ(map.deviceButton, "/World/Button");
  EXPECT_EQ(map.colliderRoots, (std::vector<std::string>{"/World", "/Other"}));
  EXPECT_EQ(map.beforeLastPress, std::vector<std::string>{"/Canvas/A Skip"});
  ASSERT_EQ(map.tricks.size(), 2u);
  const Trick& first = map.tricks[0];
  EXPECT_EQ(first.name, "first one");
  EXPECT_EQ(first.goal, Goal::Transformation);
  ASSERT_EQ(first.steps.size(), 2u);
  EXPECT_EQ(first.steps[0].kind, TrickStep::Kind::Wait);
  EXPECT_FALSE(first.steps[0].maybe);
  EXPECT_EQ(first.steps[0].to, 0.5) << "one pause: the longest is the shortest";
  const TrickStep& maybe = first.steps[1];
  EXPECT_EQ(maybe.kind, TrickStep::Kind::Toggle);
  EXPECT_TRUE(maybe.maybe);
  EXPECT_FLOAT_EQ(maybe.chance, 0.25f);
  EXPECT_EQ(maybe.path, "/Canvas/T");
  EXPECT_FALSE(maybe.on);
  ASSERT_EQ(map.tricks[1].steps.size(), 1u);
  const TrickStep& some = map.tricks[1].steps[0];
  EXPECT_EQ(map.tricks[1].goal, Goal::WallChoice);
  EXPECT_EQ(some.fewest, 1);
  EXPECT_EQ(some.most, 3);
  EXPECT_EQ(some.from, 0.3);
  EXPECT_EQ(some.to, 0.8);
}

TEST(SceneMap, ALineThatCannotBeReadIsNamedAndTheMapIsLeftAsItWas) {
  const std::pair<const char*, const char*> cases[] = {
      {"trick t none\nwait 0.2 x", "m.txt:2: wait takes seconds from 0 to 86400, not x"},
      {"trick t none\nwait 1 0.5", "m.txt:2: wait takes its shortest pause first, not 1 0.5"},
      {"trick t none\nbutton -1", "m.txt:2: button takes seconds from 0 to 86400, not -1"},
      {"trick t none\nbutton 1e400", "m.txt:2: button takes seconds from 0 to 86400, not 1e400"},
      {"trick t none\nmaybe half tap /A", "m.txt:2: maybe takes a chance from 0 to 1, not half"},
      {"trick t none\nmaybe 0.5 maybe 0.5 tap /A",
       "m.txt:2: maybe takes one step, not another maybe"},
      {"trick t none\ntapsome /A 1.5 2 0 1",
       "m.txt:2: tapsome takes a whole number of taps from 0 to 1000, not 1.5"},
      {"trick t none\ntapsome /A 2 1 0 1", "m.txt:2: tapsome takes its fewest taps first, not 2 1"},
      {"trick t none\ntapsome /A 1 2 0", "m.txt:2: usage: tapsome ROOT N M A B"},
      {"trick t none\ntoggle /A maybe", "m.txt:2: toggle takes on or off, not maybe"},
      {"trick t none\nfly /A", "m.txt:2: unknown step fly"},
      {"tap /A", "m.txt:1: a step belongs to a trick: a trick line comes first"},
      {"trick t someday",
       "m.txt:1: a goal is none, transformation, wall-choice or video, not someday"},
      {"device-button", "m.txt:1: usage: device-button PATH"},
      {"colliders /World #Button", "m.txt:1: the map names objects by their /Path, not #Button"},
      {"trick t none\ntap @Wall", "m.txt:2: the map names objects by their /Path, not @Wall"},
      {"trick \"open none", "m.txt:1: a quoted argument is not closed"},
      // Comments and blank lines count: the line is the file's.
      {"# c\n\ntrick t none\r\n  wait x", "m.txt:4: wait takes seconds from 0 to 86400, not x"},
  };
  for (const auto& [text, expect] : cases) {
    SceneMap map;
    map.deviceButton = "/Kept";
    std::string error;
    EXPECT_FALSE(Read(text, map, &error)) << text;
    EXPECT_EQ(error, expect) << text;
    EXPECT_EQ(map.deviceButton, "/Kept") << text;
    EXPECT_TRUE(map.tricks.empty()) << text;
  }
}

TEST(SceneMap, AFileThatIsNotThereOrNotAFileIsRefusedByName) {
  eng::test::TempDir dir;
  SceneMap map;
  std::string error;
  EXPECT_FALSE(LoadSceneMap(dir.path() / "none.txt", map, &error));
  EXPECT_NE(error.find("none.txt"), std::string::npos) << error;
  EXPECT_FALSE(LoadSceneMap(dir.path(), map, &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
}

}  // namespace
}  // namespace soak
