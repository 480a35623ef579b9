// The default scene laid out on four screens: a tall phone with a notch and a home bar, a
// short phone, a tablet with small insets and a phone on its side. In each state a person
// meets (just started, device open, ring open, card wall open, settings open, skill panel
// open), every shown control lies inside the safe area, is a big enough touch target,
// overlaps no other control nor the subtitle line, and leaves every pressable world object
// (the device's buttons, the ring's icons, the cards) uncovered; the cards of an open wall
// are all on the screen in both of the camera's poses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Engine/Core/GameObject.h"
#include "Engine/Core/Transform.h"
#include "Engine/Input/Collider2D.h"
#include "Engine/Render/CameraView.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Controls.h"
#include "Engine/UI/Graphics.h"
#include "Engine/UI/RectTransform.h"
#include "tests/Support/DefaultScene.h"

using namespace eng;

namespace {

struct Screen {
  const char* name;
  ScreenInfo info;
  // The smallest side a touch target may have here: 120 reference pixels (of 1080 x 1920)
  // at the canvas's scale, min(width / 1080, height / 1920): tall 1, short 2/3, tablet 16/15,
  // on its side 9/16.
  float minSide;
};

const Screen kScreens[] = {
    {"tall phone", {1080, 2340, {132, 0, 63, 0}}, 120},
    {"short phone", {720, 1280, {}}, 80},
    {"tablet", {1536, 2048, {48, 0, 40, 0}}, 128},
    {"phone on its side", {2340, 1080, {0, 132, 63, 132}}, 67.5},
};

struct Placed {
  std::string path;
  ScreenRect rect;
};

bool Overlap(const ScreenRect& a, const ScreenRect& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string Describe(const ScreenRect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         " x " + std::to_string(r.height) + ")";
}

class SceneLayout : public test::DefaultScene {
 protected:
  template <class T>
  std::vector<T*> Shown() {
    std::vector<T*> found;
    for (const auto& root : scene().roots()) root->GetComponentsInChildren(found, false);
    return found;
  }

  // The shown controls and the subtitle line, with their screen rectangles.
  std::vector<Placed> Controls(const ScreenInfo& screen) {
    std::vector<Placed> out;
    std::vector<const GameObject*> objects;
    for (Selectable* control : Shown<Selectable>()) objects.push_back(control->gameObject());
    objects.push_back(scene().FindPath("/Canvas/Subtitle"));
    for (const GameObject* object : objects) {
      Placed p{object->Path(), {}};
      EXPECT_TRUE(ScreenRectOf(*object, screen, &p.rect)) << p.path << " has no place";
      out.push_back(p);
    }
    return out;
  }

  // The screen box of every shown, enabled collider under `under` (a path prefix) that does
  // something when pressed (a collider alone only keeps touches from what lies under it).
  std::vector<Placed> Pressables(const ScreenInfo& screen, const std::string& under = "/") {
    std::vector<Placed> out;
    const CameraView view = ViewOf(*Camera::main(), screen);
    for (BoxCollider2D* box : Shown<BoxCollider2D>()) {
      const GameObject* object = box->gameObject();
      if (!box->enabled() || object->Path().rfind(under, 0) != 0) continue;
      bool answers = object->GetComponent<PressEvents>() != nullptr;
      for (const auto& c : object->components())
        answers = answers || dynamic_cast<const PointerHandler*>(c.get()) != nullptr;
      if (!answers) continue;
      const Mat4 world = object->transform().WorldMatrix();
      float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
      for (float sx : {-0.5f, 0.5f})
        for (float sy : {-0.5f, 0.5f}) {
          const Vec3 corner{box->offset.x + sx * box->size.x, box->offset.y + sy * box->size.y, 0};
          const Vec2 p = WorldToScreen(view, world.TransformPoint(corner));
          left = std::min(left, p.x), right = std::max(right, p.x);
          top = std::min(top, p.y), bottom = std::max(bottom, p.y);
        }
      out.push_back({object->Path(), {left, top, right - left, bottom - top}});
    }
    return out;
  }

  void ExpectFits(const char* state, bool modal = false) {
    for (const Screen& s : kScreens) {
      const std::string where = std::string(state) + " on the " + s.name + ": ";
      const SafeArea& inset = s.info.safeArea;
      const ScreenRect safe{inset.left, inset.top, s.info.width - inset.left - inset.right,
                            s.info.height - inset.top - inset.bottom};
      const std::vector<Placed> controls = Controls(s.info);
      for (size_t i = 0; i < controls.size(); ++i) {
        const Placed& c = controls[i];
        const ScreenRect& r = c.rect;
        EXPECT_TRUE(r.x >= safe.x - 0.01f && r.y >= safe.y - 0.01f &&
                    r.x + r.width <= safe.x + safe.width + 0.01f &&
                    r.y + r.height <= safe.y + safe.height + 0.01f)
            << where << c.path << " " << Describe(r) << " leaves the safe area";
        if (c.path != "/Canvas/Subtitle") {
          EXPECT_GE(std::min(r.width, r.height), s.minSide - 0.01f)
              << where << c.path << " is too small to touch";
        }
        for (size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_FALSE(Overlap(r, controls[j].rect))
              << where << c.path << " " << Describe(r) << " overlaps " << controls[j].path << " "
              << Describe(controls[j].rect);
      }
      if (modal) continue;  // the settings area covers the world on purpose
      const ScreenRect whole{0, 0, float(s.info.width), float(s.info.height)};
      for (const Placed& pressable : Pressables(s.info)) {
        if (!Overlap(pressable.rect, whole)) continue;  // resting off the screen
        for (const Placed& c : controls)
          EXPECT_FALSE(Overlap(pressable.rect, c.rect))
              << where << c.path << " " << Describe(c.rect) << " covers " << pressable.path << " "
              << Describe(pressable.rect);
      }
    }
  }

  // `touchSized`: each also as big a touch target as a control must be.
  void ExpectOnScreen(const char* state, const std::string& under, size_t count,
                      bool touchSized = false) {
    for (const Screen& s : kScreens) {
      const std::vector<Placed> found = Pressables(s.info, under);
      EXPECT_EQ(found.size(), count) << state << " on the " << s.name;
      for (const Placed& p : found) {
        EXPECT_TRUE(p.rect.x >= 0 && p.rect.y >= 0 && p.rect.x + p.rect.width <= s.info.width &&
                    p.rect.y + p.rect.height <= s.info.height)
            << state << " on the " << s.name << ": " << p.path << " " << Describe(p.rect)
            << " is off the screen";
        if (touchSized) {
          EXPECT_GE(std::min(p.rect.width, p.rect.height), s.minSide - 0.01f)
              << state << " on the " << s.name << ": " << p.path << " " << Describe(p.rect)
              << " is too small to touch";
        }
      }
    }
  }
};

TEST_F(SceneLayout, JustStartedThenASubtitle) {
  Run({"wait 1"});
  ExpectFits("just started");
  Run({"click /Canvas/Voice", "wait 0.2"});
  ASSERT_TRUE(scene().FindPath("/Canvas/CloseTip")->activeInHierarchy());
  ExpectFits("a voice line with its subtitle");
}

TEST_F(SceneLayout, DeviceOpenThenRingOpen) {
  Run({"click /Canvas/OpenDevice", "wait 1.5"});
  ExpectFits("device open");
  ExpectOnScreen("device open", "/World/Device/Img/", 2);  // its button and the eye button
  Run({"click /Canvas/RingOpen", "wait 1"});
  ExpectFits("ring open");
  ExpectOnScreen("ring open", "/World/Device/Huan/", 5);
}

// The wall opens in the Pelio rise form; its 58 cards (rows of 9, 9, 8, 8, 8, 8, 8) come in,
// each card's touch target as wide and tall as its place in the grid, which is a control's
// size on every screen.
TEST_F(SceneLayout, CardWallOpen) {
  Run({"click /Canvas/OpenDevice", "wait 1", "click /Canvas/RingOpen", "wait 0.5",
       "click /World/Device/Huan/Icon1", "wait 3", "press /World/Device/Img/Button", "release",
       "wait 3", "press /World/Device/Img/Button", "release", "wait 2"});
  ASSERT_TRUE(scene().FindPath("/World/Wall/Ani")->activeInHierarchy());
  ExpectFits("card wall open");
  ExpectOnScreen("card wall open", "/World/Wall/Ani/", 58, /*touchSized=*/true);
  Run({"call @CameraShake CameraShake.Card1Move", "wait 1.3"});
  ExpectOnScreen("card wall in the fusion pose", "/World/Wall/Ani/", 58);
}

// The sheet is as high as its rows where the screen has room (a tall phone leaves none of it
// empty) and ends above the bottom rows where it has not: on every screen its last row
// (the vibration switch) lies on it, at most 40 reference pixels above its bottom edge.
TEST_F(SceneLayout, SettingsOpen) {
  Run({"toggle /Canvas/SettingsButton on", "wait 0.2"});
  ASSERT_TRUE(scene().FindPath("/Canvas/Settings/Panel")->activeInHierarchy());
  ExpectFits("settings open", /*modal=*/true);
  for (const Screen& s : kScreens) {
    ScreenRect sheet, last, open;
    ASSERT_TRUE(ScreenRectOf(*scene().FindPath("/Canvas/Settings/Panel"), s.info, &sheet));
    ASSERT_TRUE(ScreenRectOf(*scene().FindPath("/Canvas/Settings/Panel/Vibration"), s.info, &last));
    ASSERT_TRUE(ScreenRectOf(*scene().FindPath("/Canvas/OpenDevice"), s.info, &open));
    const float scale = s.minSide / 120;  // screen pixels per reference pixel
    const float under = sheet.y + sheet.height - (last.y + last.height);
    EXPECT_GE(under, -0.01f) << s.name << ": the last row hangs off the sheet";
    EXPECT_LE(under, 40 * scale) << s.name << ": " << under << " px of the sheet left empty";
    EXPECT_LT(sheet.y + sheet.height, open.y) << s.name << ": the sheet covers the bottom rows";
  }
}

// Where clips can be recorded: the record control with the sheet, then while a clip runs with
// the card wall open (its light beside it), then the share control with the device open.
TEST_F(SceneLayout, RecordControlsWithTheSheetWhileRecordingAndOffered) {
  session.headlessPlatform().SetRecordsClips(true);
  Run({"toggle /Canvas/SettingsButton on", "wait 0.2"});
  ASSERT_TRUE(scene().FindPath("/RecordCanvas/Record")->activeInHierarchy());
  ExpectFits("the record control with the settings", /*modal=*/true);
  Run({"click /RecordCanvas/Record", "click /Canvas/OpenDevice", "wait 1",
       "click /Canvas/RingOpen", "wait 0.5", "click /World/Device/Huan/Icon1", "wait 3",
       "press /World/Device/Img/Button", "release", "wait 3", "press /World/Device/Img/Button",
       "release", "wait 2"});
  ASSERT_TRUE(scene().FindPath("/World/Wall/Ani")->activeInHierarchy());
  ASSERT_TRUE(scene().FindPath("/RecordCanvas/Recording")->activeInHierarchy());
  ExpectFits("recording with the card wall open");
  Run({"click /Canvas/WallClose", "wait 1", "click /RecordCanvas/Record", "frames 1"});
  ASSERT_TRUE(scene().FindPath("/RecordCanvas/Share")->activeInHierarchy());
  ExpectFits("the clip offered");
}

// The base form's two skills in the skill panel. Tall phone (scale 1), safe bottom at
// screen y 2340 - 63 = 2277: the panel stands 344 above it, screen y 1703 … 1933, x 36 …
// 1044; its list is the part left of the close control (x 36 … 894), the two 180 cells 30
// apart are centred in it: left edges 270 and 480, screen y 1728 … 1908. The close control's
// centre is 70 in from the panel's right edge, halfway up: (974, 1818). On every screen the
// panel leaves the device's buttons clear.
TEST_F(SceneLayout, SkillPanelWithTheBaseFormsSkills) {
  Run({"click /Canvas/OpenDevice", "wait 1", "press /World/Device/Img/Button", "release", "wait 3",
       "click /Canvas/SkillOpen", "wait 0.2"});
  const GameObject* list = scene().FindPath("/Canvas/SkillPanel/List");
  ASSERT_TRUE(list && list->activeInHierarchy());
  ASSERT_EQ(list->children().size(), 2u);
  const ScreenInfo& tall = kScreens[0].info;
  const float left[2] = {270, 480};
  for (int i = 0; i < 2; ++i) {
    ScreenRect r;
    ASSERT_TRUE(ScreenRectOf(*list->Child(i), tall, &r));
    EXPECT_NEAR(r.x, left[i], 0.01f) << i;
    EXPECT_NEAR(r.y, 1728, 0.01f) << i;
    EXPECT_NEAR(r.width, 180, 0.01f) << i;
    EXPECT_NEAR(r.height, 180, 0.01f) << i;
  }
  ScreenRect close;
  ASSERT_TRUE(ScreenRectOf(*scene().FindPath("/Canvas/SkillPanel/Close"), tall, &close));
  EXPECT_NEAR(close.x, 914, 0.01f);
  EXPECT_NEAR(close.y, 1758, 0.01f);
  ExpectFits("skill panel open", /*modal=*/true);
  for (const Screen& s : kScreens) {
    ScreenRect back;
    ASSERT_TRUE(ScreenRectOf(*scene().FindPath("/Canvas/SkillPanel/Back"), s.info, &back));
    for (const Placed& pressable : Pressables(s.info, "/World/Device/"))
      EXPECT_FALSE(Overlap(back, pressable.rect))
          << "on the " << s.name << " the skill panel " << Describe(back) << " covers "
          << pressable.path << " " << Describe(pressable.rect);
  }
}

// While a video plays only the video canvas answers: its skip control is in the safe area
// and big enough.
TEST_F(SceneLayout, SkipControlOfTheVideo) {
  for (const Screen& s : kScreens) {
    ScreenRect r;
    ASSERT_TRUE(ScreenRectOf(*scene().FindPath("/VideoCanvas/Screen/Skip"), s.info, &r));
    EXPECT_GE(r.x, s.info.safeArea.left) << s.name;
    EXPECT_GE(r.y, s.info.safeArea.top) << s.name;
    EXPECT_GE(std::min(r.width, r.height), s.minSide) << s.name;
    ScreenRect whole;
    ASSERT_TRUE(ScreenRectOf(*scene().FindPath("/VideoCanvas/Screen"), s.info, &whole));
    EXPECT_EQ(whole, (ScreenRect{0, 0, float(s.info.width), float(s.info.height)}))
        << s.name << ": the video's screen takes every touch";
  }
}

}  // namespace
