// What a person sees of the states that are not the device itself, drawn by the window on
// SDL's offscreen driver and read region by region against the pictures' own files: the
// settings sheet (its rows' names as glyphs, the loop switch in both states, nothing of the
// scene through it), the subtitle on its plate, and the card wall over the hidden device.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Engine/Backends/Gl/ImageFile.h"
#include "tests/App/RunApp.h"
#include "tests/Support/Screenshot.h"
#include "tests/Support/TempDir.h"

namespace {

using eng::RgbaImage;
using eng::test::Item;
using eng::test::LoadShot;
using eng::test::PictureMatch;
using eng::test::ResourceFile;
using eng::test::Shot;
using nlohmann::json;

struct Box {
  int x, y, width, height;
};

Box BoxOf(const json& item) {
  const json& r = item["rect"];
  return {static_cast<int>(r["x"].get<double>()), static_cast<int>(r["y"].get<double>()),
          static_cast<int>(r["width"].get<double>()), static_cast<int>(r["height"].get<double>())};
}

int Luma(const RgbaImage::Pixel& p) { return (p.r * 3 + p.g * 6 + p.b) / 10; }

// How many of the box's pixels pass `test`, and how many it has on the screen.
template <class Test>
std::pair<int, int> Count(const Shot& shot, const Box& box, Test test) {
  int passed = 0, all = 0;
  for (int y = std::max(0, box.y); y < std::min(shot.picture.height, box.y + box.height); ++y)
    for (int x = std::max(0, box.x); x < std::min(shot.picture.width, box.x + box.width); ++x) {
      ++all;
      if (test(shot.picture.At(x, y))) ++passed;
    }
  return {passed, all};
}

class WindowLook : public ::testing::Test {
 protected:
  // Plays the script in a window of `screen`; false (and the test skipped) without GL.
  bool Play(const std::string& screen, const std::string& script) {
    const auto file = dir.Write("run-" + screen + ".txt", script);
    return eng::test::PlayInWindow(file.string(), screen,
                                   (dir.path() / ("data-" + screen)).string());
  }
  std::string Shot(const std::string& name) const { return (dir.path() / name).string(); }

  eng::test::TempDir dir;
};

// Each row's name is text on the opaque sheet: in its box, glyph pixels (near white) and the
// sheet's own colour between them, nothing of the picture behind the sheet.
void ExpectLabelsOnTheSheet(const eng::test::Shot& shot, const std::string& where) {
  const json* sheet = Item(shot, "/Canvas/Settings/Panel", "image");
  ASSERT_NE(sheet, nullptr) << where;
  const char* labels[] = {"/Canvas/Settings/Panel/Title",
                          "/Canvas/Settings/Panel/BackgroundLabel",
                          "/Canvas/Settings/Panel/VolumeLabel",
                          "/Canvas/Settings/Panel/Music/Title",
                          "/Canvas/Settings/Panel/Music/LoopLabel",
                          "/Canvas/Settings/SizePanel/DeviceSizeLabel",
                          "/Canvas/Settings/SizePanel/FigureSizeLabel",
                          "/Canvas/Settings/Panel/LinkLabel",
                          "/Canvas/Settings/Panel/VideoModeForgetLabel",
                          "/Canvas/Settings/Panel/Music/NightPatrol/Label"};
  for (const char* path : labels) {
    const json* label = Item(shot, path, "text");
    ASSERT_NE(label, nullptr) << where << path;
    EXPECT_FALSE((*label)["text"].get<std::string>().empty()) << where << path;
    const auto [glyph, all] =
        Count(shot, BoxOf(*label), [](const RgbaImage::Pixel& p) { return Luma(p) > 200; });
    EXPECT_GT(glyph, all / 50) << where << path << ": no glyphs where the name is";
    EXPECT_LT(glyph, all / 2) << where << path << ": a bright block, not letters";
  }
  // A strip of the sheet left of the rows' glyphs, under the title: the sheet's colour only.
  const Box box = BoxOf(*sheet);
  const Box margin{box.x + 2, box.y + box.height / 3, std::max(1, box.width / 120), box.height / 3};
  const auto [plain, all] = Count(shot, margin, [](const RgbaImage::Pixel& p) {
    return std::abs(p.r - 19) < 6 && std::abs(p.g - 22) < 6 && std::abs(p.b - 33) < 6;
  });
  EXPECT_EQ(plain, all) << where << ": the sheet is not opaque";
}

TEST_F(WindowLook, TheSettingsSheetNamesEveryRowAndItsSwitchShowsBothStates) {
  const std::string script = "wait 0.5\n"
                             "toggle /Canvas/SettingsButton on\n"
                             "wait 0.3\n"
                             "toggle /Canvas/Settings/Panel/Music/Loop on\n"
                             "wait 0.1\n"
                             "snapshot " + Shot("on.png") + "\n"
                             "toggle /Canvas/Settings/Panel/Music/Loop off\n"
                             "wait 0.1\n"
                             "snapshot " + Shot("off.png") + "\n";
  ASSERT_TRUE(Play("720x1280", script));
  const eng::test::Shot on = LoadShot(Shot("on.png")), off = LoadShot(Shot("off.png"));
  ExpectLabelsOnTheSheet(on, "720x1280: ");

  // On, the lit switch covers the grey one; off, only the grey one shows, each as its file.
  const struct {
    const eng::test::Shot& shot;
    const char* object;
    bool drawn;
  } parts[] = {
      {on, "/Canvas/Settings/Panel/Music/Loop/Check", true},
      {off, "/Canvas/Settings/Panel/Music/Loop", true},
      {off, "/Canvas/Settings/Panel/Music/Loop/Check", false},
  };
  for (const auto& part : parts) {
    const json* item = Item(part.shot, part.object, "image");
    if (!part.drawn) {
      EXPECT_EQ(item, nullptr) << part.object;
      continue;
    }
    ASSERT_NE(item, nullptr) << part.object;
    int samples = 0;
    EXPECT_GT(PictureMatch(part.shot, *item, ResourceFile(*item), &samples), 0.9) << part.object;
    EXPECT_GT(samples, 20) << part.object;
  }
  // A slider's handle is round: its box's corners show the track or the sheet, not the knob.
  const json* handle = Item(on, "/Canvas/Settings/Panel/VolumeSlider/Handle", "image");
  ASSERT_NE(handle, nullptr);
  const Box h = BoxOf(*handle);
  const auto [white, all] = Count(on, {h.x, h.y, h.width / 6, h.height / 6},
                                  [](const RgbaImage::Pixel& p) { return Luma(p) > 200; });
  EXPECT_EQ(white, 0) << "of " << all;
}

TEST_F(WindowLook, OnAPhoneOnItsSideTheSheetNamesEveryRow) {
  ASSERT_TRUE(Play("2340x1080", "wait 0.5\ntoggle /Canvas/SettingsButton on\nwait 0.3\nsnapshot " +
                                    Shot("side.png") + "\n"));
  ExpectLabelsOnTheSheet(LoadShot(Shot("side.png")), "2340x1080: ");
}

// Over the lit sky of the start screen, the subtitle's box shows its plate's dark and the
// white of its glyphs, little in between (the glyphs' own edges).
TEST_F(WindowLook, TheSubtitleStandsOnItsPlate) {
  ASSERT_TRUE(Play("720x1280", "wait 0.5\nclick /Canvas/Voice\nwait 0.3\nsnapshot " +
                                   Shot("subtitle.png") + "\n"));
  const eng::test::Shot shot = LoadShot(Shot("subtitle.png"));
  const json* line = Item(shot, "/Canvas/Subtitle", "text");
  ASSERT_NE(line, nullptr);
  ASSERT_NE(Item(shot, "/Canvas/CloseTip/Plate", "image"), nullptr);
  const Box box = BoxOf(*line);
  const auto [dark, all] =
      Count(shot, box, [](const RgbaImage::Pixel& p) { return Luma(p) < 70; });
  const auto [white, ignored] =
      Count(shot, box, [](const RgbaImage::Pixel& p) { return Luma(p) > 220; });
  EXPECT_GT(white, all / 100) << "the words";
  EXPECT_GT(dark + white, all * 9 / 10) << dark << " dark and " << white << " white of " << all;
}

// A video on a phone taller than 9:16 and on one on its side: the picture as large as the
// screen holds it, the bands beside it black (but for the skip control), nothing else drawn.
TEST_F(WindowLook, AVideoShowsInBlackBandsWithOnlyItsSkipControl) {
  for (const char* screen : {"720x1560", "1560x720"}) {
    const std::string file = std::string("video-") + screen + ".png";
    ASSERT_TRUE(Play(screen, "click /Canvas/OpenDevice\nwait 1\n"
                             "call /Managers/VideoManager VideoManager.PlayVideo2 Kaelo\n"
                             "wait 1\nsnapshot " + Shot(file) + "\n"));
    const eng::test::Shot shot = LoadShot(Shot(file));
    const json* video = Item(shot, "/Managers/VideoManager", "video");
    const json* skip = Item(shot, "/VideoCanvas/Screen/Skip", "image");
    ASSERT_TRUE(video && skip) << screen;
    for (const json& item : shot.items) {
      const std::string path = item.value("object", "");
      EXPECT_TRUE(&item == video || path == "/VideoCanvas/Screen" ||
                  path.rfind("/VideoCanvas/Screen/Skip", 0) == 0)
          << screen << ": " << path << " shows while the video plays";
    }
    const Box picture = BoxOf(*video), button = BoxOf(*skip);
    int band = 0, black = 0;
    for (int y = 0; y < shot.picture.height; y += 2)
      for (int x = 0; x < shot.picture.width; x += 2) {
        const bool inPicture = x >= picture.x - 1 && x <= picture.x + picture.width &&
                               y >= picture.y - 1 && y <= picture.y + picture.height;
        const bool onSkip = x >= button.x - 1 && x <= button.x + button.width &&
                            y >= button.y - 1 && y <= button.y + button.height;
        if (inPicture || onSkip) continue;
        ++band;
        const RgbaImage::Pixel p = shot.picture.At(x, y);
        if (p.r < 4 && p.g < 4 && p.b < 4) ++black;
      }
    EXPECT_GT(band, 1000) << screen << ": no bands";
    EXPECT_EQ(black, band) << screen << ": the bands are not black";
  }
}

// With the wall open the device is behind the wall's backdrop: where the lens is drawn and no
// card lies, the screen shows the backdrop's dark blue, not the lens's light. The cards flash
// as the last group comes in, brighter than 1, and keep their hue while they do.
TEST_F(WindowLook, TheOpenWallHidesTheDevice) {
  const std::string script =
      "click /Canvas/OpenDevice\nwait 1\nclick /Canvas/RingOpen\nwait 0.5\n"
      "click /World/Device/Huan/Icon1\nwait 3\npress /World/Device/Img/Button\nrelease\n"
      "wait 3\npress /World/Device/Img/Button\nrelease\nwait 1.5\nsnapshot " +
      Shot("wall.png") + "\n";
  ASSERT_TRUE(Play("720x1280", script));
  const eng::test::Shot shot = LoadShot(Shot("wall.png"));
  const json* lens = Item(shot, "/World/Device/Img/Lens", "mesh");
  ASSERT_NE(lens, nullptr) << "the lens is still there, behind";
  std::vector<Box> cards;
  for (const json& item : shot.items)
    if (item.value("object", "").rfind("/World/Wall/Ani/Group", 0) == 0) cards.push_back(BoxOf(item));
  ASSERT_EQ(cards.size(), 58u);
  const Box l = BoxOf(*lens);
  int seen = 0, hidden = 0;
  for (int y = l.y; y < l.y + l.height; y += 3)
    for (int x = l.x; x < l.x + l.width; x += 3) {
      const bool underCard = std::any_of(cards.begin(), cards.end(), [&](const Box& c) {
        return x >= c.x - 2 && x < c.x + c.width + 2 && y >= c.y - 2 && y < c.y + c.height + 2;
      });
      if (underCard || x < 0 || y < 0 || x >= shot.picture.width || y >= shot.picture.height)
        continue;
      ++seen;
      const RgbaImage::Pixel p = shot.picture.At(x, y);
      if (p.r < 40 && p.g < 40 && p.b < 90) ++hidden;
    }
  EXPECT_GT(seen, 50);
  EXPECT_EQ(hidden, seen) << "the lens shows between the cards";

  int flashing = 0;
  for (const json& item : shot.items) {
    if (item.value("object", "").rfind("/World/Wall/Ani/Group", 0) != 0) continue;
    if (item["color"][0].get<double>() < 1.3) continue;
    ++flashing;
    int samples = 0;
    EXPECT_GT(PictureMatch(shot, item, ResourceFile(item), &samples), 0.9)
        << item["object"] << " at " << item["color"] << " does not keep its hue";
    EXPECT_GT(samples, 20);
  }
  EXPECT_GT(flashing, 0) << "no card caught in its flash";
}

// On a tablet and on a phone on its side the wall's backdrop reaches every edge of the screen,
// in both of the camera's poses: wherever no card and no control is drawn, the screen shows
// its dark blue, never the sky at the sides nor the decoration's glowing orb above the cards.
TEST_F(WindowLook, TheWallsBackdropCoversEveryScreen) {
  const std::string open =
      "click /Canvas/OpenDevice\nwait 1\nclick /Canvas/RingOpen\nwait 0.5\n"
      "click /World/Device/Huan/Icon1\nwait 3\npress /World/Device/Img/Button\nrelease\n"
      "wait 3\npress /World/Device/Img/Button\nrelease\nwait 2\n";
  for (const char* screen : {"1536x2048", "2340x1080"}) {
    const std::string rest = Shot(std::string("rest-") + screen + ".png");
    const std::string fusion = Shot(std::string("fusion-") + screen + ".png");
    ASSERT_TRUE(Play(screen, open + "snapshot " + rest +
                                 "\ncall @CameraShake CameraShake.Card1Move\nwait 1.3\nsnapshot " +
                                 fusion + "\n"));
    for (const std::string& file : {rest, fusion}) {
      const eng::test::Shot shot = LoadShot(file);
      ASSERT_NE(Item(shot, "/World/DecorOrb", "mesh"), nullptr) << "the orb is still there, behind";
      std::vector<Box> drawn;  // the cards and the controls, a little grown for their edges
      for (const json& item : shot.items) {
        const std::string object = item.value("object", "");
        if (object.rfind("/World/Wall/Ani/Group", 0) == 0 || object.rfind("/Canvas/", 0) == 0 ||
            object.rfind("/RecordCanvas/", 0) == 0) {
          const Box b = BoxOf(item);
          drawn.push_back({b.x - 3, b.y - 3, b.width + 6, b.height + 6});
        }
      }
      ASSERT_GE(drawn.size(), 58u) << file;
      int seen = 0, dark = 0;
      for (int y = 0; y < shot.picture.height; y += 7)
        for (int x = 0; x < shot.picture.width; x += 7) {
          if (std::any_of(drawn.begin(), drawn.end(), [&](const Box& b) {
                return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
              }))
            continue;
          ++seen;
          const RgbaImage::Pixel p = shot.picture.At(x, y);
          if (p.r < 40 && p.g < 40 && p.b < 90) ++dark;
        }
      EXPECT_GT(seen, 10000) << file;
      EXPECT_EQ(dark, seen) << file << ": something other than the backdrop shows around the cards";
    }
  }
}

}  // namespace
