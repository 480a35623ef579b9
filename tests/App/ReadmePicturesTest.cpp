// The README's pictures of each state are drawn again by the window (SDL's offscreen driver)
// and compared with the files checked in under docs/pictures/, so that they never drift from
// what the code draws. RISEEYE_UPDATE_PICTURES=1 writes the new drawings there instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Engine/Backends/Gl/ImageFile.h"
#include "tests/App/RunApp.h"
#include "tests/Support/Screenshot.h"
#include "tests/Support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using eng::RgbaImage;

const fs::path kPictures = fs::path(RISEEYE_SOURCE_DIR) / "docs" / "pictures";

// A state, the script lines that reach it from the one before, and the screen it is drawn on.
struct State {
  const char* name;
  const char* screen;
  std::vector<std::string> lines;
};

// Portrait states in one run, in the order a person meets them; the phone on its side in a
// run of its own.
const std::vector<State> kPortrait = {
    {"start", "360x640", {"wait 1"}},
    {"settings", "360x640", {"toggle /Canvas/SettingsButton on", "wait 0.3"}},
    {"open", "360x640", {"toggle /Canvas/SettingsButton off", "click /Canvas/OpenDevice", "wait 1.2"}},
    {"lit", "360x640", {"press /World/Device/Img/Button", "release", "wait 1.2"}},
    {"skill", "360x640", {"wait 2", "click /Canvas/SkillOpen", "wait 0.3"}},
    {"ring", "360x640", {"click /Canvas/SkillPanel/Close", "click /Canvas/RingOpen", "wait 0.5"}},
    {"wall", "360x640",
     {"click /World/Device/Huan/Icon1", "wait 3", "press /World/Device/Img/Button", "release",
      "wait 3", "press /World/Device/Img/Button", "release", "wait 2",
      "click /World/Wall/Ani/Group1/brant", "wait 0.6"}},
    {"video", "360x640",
     {"click /Canvas/WallClose", "wait 2", "call /Managers/VideoManager VideoManager.PlayVideo2 Kaelo",
      "wait 1"}},
};
const std::vector<State> kSide = {
    {"landscape", "640x360", {"click /Canvas/OpenDevice", "wait 1.2", "press /World/Device/Img/Button",
                              "release", "wait 1.2"}},
};

// The share of pixels whose largest channel differs by more than `level`, and the mean
// difference of a channel.
struct Difference {
  double share = 1, mean = 255;
};
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
  bool Holds(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
};
Rect RectOf(const nlohmann::json& item) {
  const nlohmann::json& r = item["rect"];
  return {r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(),
          r["height"].get<double>()};
}

// A video's own picture is left out: the window shows the decoder's newest picture that is
// due, which on a loaded machine can be one behind (the window's media tests check the picture
// itself). What is drawn over it (its round skip control) is compared where it hides the
// picture: the middle of its rectangle, whose corners show the picture through.
struct Compared {
  Rect video;
  std::vector<Rect> over;
  bool Holds(int x, int y) const {
    if (!video.Holds(x, y)) return true;
    return std::any_of(over.begin(), over.end(), [&](const Rect& r) { return r.Holds(x, y); });
  }
};
Compared ComparedPart(const eng::test::Shot& shot) {
  Compared part;
  bool afterVideo = false;
  for (const nlohmann::json& item : shot.items) {
    if (item.value("kind", "") == "video") {
      part.video = RectOf(item);
      afterVideo = true;
    } else if (afterVideo) {
      Rect r = RectOf(item);
      part.over.push_back({r.x + r.width / 5, r.y + r.height / 5, r.width * 3 / 5, r.height * 3 / 5});
    }
  }
  return part;
}

Difference Compare(const RgbaImage& a, const RgbaImage& b, int level, const Compared& part) {
  if (a.width != b.width || a.height != b.height) return {};
  long long over = 0, sum = 0, n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (!part.Holds(x, y)) continue;
      ++n;
      const RgbaImage::Pixel p = a.At(x, y), q = b.At(x, y);
      const int d[3] = {std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)};
      sum += d[0] + d[1] + d[2];
      if (std::max({d[0], d[1], d[2]}) > level) ++over;
    }
  if (n == 0) return {0, 0};
  return {over / static_cast<double>(n), sum / (3.0 * static_cast<double>(n))};
}

class ReadmePictures : public ::testing::Test {
 protected:
  // Draws the states of one run into the test's folder; false without a GL context.
  bool Draw(const std::vector<State>& states) {
    std::string script;
    for (const State& s : states) {
      for (const std::string& line : s.lines) script += line + "\n";
      script += "snapshot " + (dir.path() / (std::string(s.name) + ".png")).string() + "\n";
    }
    const fs::path file = dir.Write(std::string(states.front().name) + ".txt", script);
    return eng::test::PlayInWindow(file.string(), states.front().screen,
                                   (dir.path() / ("data-" + std::string(states.front().name))).string());
  }

  void Check(const std::vector<State>& states) {
    ASSERT_TRUE(Draw(states));
    const bool update = std::getenv("RISEEYE_UPDATE_PICTURES") != nullptr;
    for (const State& s : states) {
      const fs::path drawn = dir.path() / (std::string(s.name) + ".png");
      const fs::path kept = kPictures / (std::string(s.name) + ".png");
      if (update) {
        fs::create_directories(kPictures);
        fs::copy_file(drawn, kept, fs::copy_options::overwrite_existing);
        continue;
      }
      const eng::test::Shot now = eng::test::LoadShot(drawn);
      RgbaImage before;
      std::string error;
      ASSERT_TRUE(eng::ReadPng(kept.string(), before, &error)) << error;
      // Mesa's rasteriser and the filtering of the generated pictures move a level here and
      // there; a control moved, a colour changed or a state that looks otherwise is far more.
      const Difference d = Compare(now.picture, before, 40, ComparedPart(now));
      EXPECT_LT(d.share, 0.005) << s.name << ": " << d.share * 100
                                << "% of the pixels differ; if the change is meant, draw the "
                                   "pictures again with RISEEYE_UPDATE_PICTURES=1";
      EXPECT_LT(d.mean, 1.5) << s.name;
    }
  }

  eng::test::TempDir dir;
};

TEST_F(ReadmePictures, ThePortraitStatesLookAsTheReadmeShowsThem) { Check(kPortrait); }
TEST_F(ReadmePictures, ThePhoneOnItsSideLooksAsTheReadmeShowsIt) { Check(kSide); }

}  // namespace
