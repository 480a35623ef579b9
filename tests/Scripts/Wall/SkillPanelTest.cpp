// The skill panel's buttons built from the form's numbered pictures, the buttons' videos
// (one of two for a random button), and the partner figure's skill.
#include <gtest/gtest.h>

#include <memory>

#include "Assets/Scripts/Wall/Partner.h"
#include "Assets/Scripts/Wall/SkillButton.h"
#include "Assets/Scripts/Wall/SkillPanel.h"
#include "Engine/UI/Graphics.h"
#include "tests/Scripts/Wall/WallFixture.h"

namespace {
using eng::GameObject;
using walltest::WallFixture;

// The panel stays inactive until Show, so the tests can still change its fields and the form
// before the list is built. Hide and Show in turn let a test build it again.
class Skills : public WallFixture {
 protected:
  Skills() {
    // The gap at 3 is intended: picture 4 exists but must never be reached.
    for (int n : {1, 2, 4})
      resources.Add("Image/Skill/KaeloSkill" + std::to_string(n), eng::AssetKind::Sprite, "s.png", 0, 96, 96);
    resources.Add("Image/Skill/KaelosySkill1", eng::AssetKind::Sprite, "s.png", 0, 96, 96);
    panelObject = Object("Panel", nullptr, false);
    list = Object("List", panelObject);
    // Three different values, so a test can see that only y is reset.
    list->transform().SetLocalPosition({3, 40, 2});
    panel = Add<SkillPanel>(panelObject);
    panel->SkillList = list;
    panel->SkillButtonPre = ButtonTemplate();
    panel->uiImageRectTransform = &list->transform();
    device->Trans = "Kaelo";
  }

  // The scene takes ownership of the template and the caller gets a plain pointer to it. It
  // carries the image that receives the picture and the SkillButton that reacts to a click.
  GameObject* ButtonTemplate() {
    auto root = std::make_unique<GameObject>("SkillButton");
    root->AddComponent<eng::Image>();
    root->AddComponent<SkillButton>();
    return scene->AddTemplate(std::move(root));
  }
  // A destroyed button may still be listed as a child, so only living ones are counted.
  std::vector<GameObject*> Buttons() const {
    std::vector<GameObject*> out;
    for (const auto& child : list->children())
      if (child->IsAlive()) out.push_back(child.get());
    return out;
  }
  std::vector<std::string> ButtonNames() const {
    std::vector<std::string> out;
    for (const GameObject* b : Buttons()) out.push_back(b->name());
    return out;
  }
  // The panel reports its search through info lines, which lets a test follow which pictures it
  // looked for and where it stopped.
  std::vector<std::string> InfoLines() const {
    std::vector<std::string> out;
    for (const auto& line : log.lines)
      if (line.level == eng::LogLevel::Info) out.push_back(line.message);
    return out;
  }
  // The frame after the switch gives the panel and its buttons time to act on it.
  void Show() {
    panelObject->SetActive(true);
    Frames(1);
  }
  void Hide() {
    panelObject->SetActive(false);
    Frames(1);
  }

  GameObject* panelObject = nullptr;
  GameObject* list = nullptr;
  SkillPanel* panel = nullptr;
};
}  // namespace

TEST_F(Skills, TheFirstMissingPictureEndsTheList) {
  Play();
  Show();
  EXPECT_EQ(ButtonNames(), (std::vector<std::string>{"KaeloSkill1", "KaeloSkill2"}));
  for (const GameObject* b : Buttons())
    EXPECT_EQ(b->GetComponent<eng::Image>()->sprite->path, "Image/Skill/" + b->name());
  // Each picture found gives two lines, the path tried and then the button's name, and the one
  // that is missing gives only its path: 2 + 2 + 1 = 5.
  EXPECT_EQ(InfoLines(), (std::vector<std::string>{"Image/Skill/KaeloSkill1", "KaeloSkill1",
                                                   "Image/Skill/KaeloSkill2", "KaeloSkill2",
                                                   "Image/Skill/KaeloSkill3"}));
  const eng::Vec3 p = list->transform().localPosition();
  EXPECT_EQ(p.x, 3);
  EXPECT_EQ(p.y, 0) << "the list starts from the top each time";
  EXPECT_EQ(p.z, 2);
}

TEST_F(Skills, EachShowingStartsFromAnEmptyListInTheFormOfTheMoment) {
  Play();
  Show();
  Hide();
  EXPECT_TRUE(Buttons().empty()) << "hidden buttons remove themselves";
  Show();
  EXPECT_EQ(ButtonNames(), (std::vector<std::string>{"KaeloSkill1", "KaeloSkill2"}));
  Hide();
  // Changed while the panel is hidden. The form is read at the next showing, and this one has a
  // single picture.
  device->Trans = "Kaelosy";
  Show();
  EXPECT_EQ(ButtonNames(), (std::vector<std::string>{"KaelosySkill1"}));
}

// LoadAllSkillImage is called directly, without showing the panel. The text "null" stops it before
// any lookup, while an empty form still tries "Skill1" and ends at that first miss.
TEST_F(Skills, FormKeysWithoutPictures) {
  Play();
  panel->LoadAllSkillImage("null");
  EXPECT_TRUE(InfoLines().empty()) << "\"null\" looks for nothing";
  panel->LoadAllSkillImage("");
  EXPECT_EQ(InfoLines(), (std::vector<std::string>{"Image/Skill/Skill1"}));
  EXPECT_TRUE(Buttons().empty());
}

// Without the transform the list can't be moved to the top. That costs one error, and the buttons
// are still made.
TEST_F(Skills, WithoutThePlacementTheListIsBuiltAllTheSame) {
  panel->uiImageRectTransform = nullptr;
  Play();
  Show();
  EXPECT_EQ(Buttons().size(), 2u);
  EXPECT_EQ(log.Count("UI Image RectTransform is not assigned!"), 1);
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 1);
}

TEST_F(Skills, AButtonPlaysTheVideoNamedAfterIt) {
  Play();
  Show();
  GameObject* button = Buttons()[1];
  // Every "(Clone)" at the end has to be stripped, not just one, before the name can serve as the
  // video's name.
  button->SetName("KaeloSkill2(Clone)(Clone)");
  button->GetComponent<SkillButton>()->ClickSkill();
  EXPECT_EQ(button->GetComponent<SkillButton>()->Skillname, "KaeloSkill2");
  EXPECT_EQ(videos->curName, "KaeloSkill2");
  // These five lines come from building the list, so the click itself added none.
  EXPECT_EQ(InfoLines().size(), 5u) << "a plain button logs nothing";
}

TEST_F(Skills, ARandomButtonPlaysItsOtherVideoAboutHalfTheTime) {
  Play();
  Show();
  panel->SetRandomSkill("KaeloSkill2");
  // A name that matches no button has to be passed over without disturbing the others.
  panel->SetRandomSkill("NoSuchSkill");
  auto* button = Buttons()[1]->GetComponent<SkillButton>();
  EXPECT_TRUE(button->isRandomSkill);
  EXPECT_FALSE(Buttons()[0]->GetComponent<SkillButton>()->isRandomSkill);
  // Emptied so that the number of lines equals the number of clicks from here on.
  log.lines.clear();
  int other = 0;
  constexpr int kClicks = 400;
  for (int i = 0; i < kClicks; ++i) {
    button->ClickSkill();
    ASSERT_EQ(log.lines.size(), static_cast<size_t>(i + 1));
    const std::string& drawn = log.lines.back().message;
    ASSERT_TRUE(drawn == "0" || drawn == "1") << drawn;
    // The logged draw decides the video: 1 adds an "s" to the name and 0 keeps it, so every click
    // can be checked although the draw is random.
    EXPECT_EQ(videos->curName, drawn == "1" ? "KaeloSkill2s" : "KaeloSkill2");
    other += drawn == "1" ? 1 : 0;
  }
  // 400 even draws average 200 with a standard deviation of 10. The allowed 141 to 259 reaches
  // almost six deviations either way, so a fair draw practically never fails.
  EXPECT_GT(other, kClicks / 2 - 60);
  EXPECT_LT(other, kClicks / 2 + 60);
}

// The video needs both video mode and haveVideo. In the other three combinations the partner plays
// its skill sound instead, so every call gives exactly one of the two.
TEST_F(Skills, APartnerPlaysItsVideoOnlyInVideoModeWhenItHasOne) {
  struct Case {
    bool videoMode, haveVideo;
    const char* video;
  };
  const Case cases[] = {{true, true, "maridSkill"}, {false, true, nullptr}, {true, false, nullptr},
                        {false, false, nullptr}};
  // The clip is named after the figure object, "marid", with "Skill" added, as is the video
  // expected above.
  AddSound("Audio/Skill/maridSkill", 1);
  GameObject* figure = Object("marid");
  auto* partner = Add<Partner>(figure);
  Play();
  for (const Case& c : cases) {
    videoToggle->SetIsOnWithoutNotify(c.videoMode);
    partner->haveVideo = c.haveVideo;
    // Cleared so that the first case's video can't pass for one played in a later case.
    videos->curName.clear();
    // The scene is shared by the four cases, so each is judged by how much the count grew and not
    // by its total.
    const int before = SoundCount("Audio/Skill/maridSkill");
    partner->PlaySkill();
    EXPECT_EQ(videos->curName, c.video ? c.video : "");
    EXPECT_EQ(SoundCount("Audio/Skill/maridSkill") - before, c.video ? 0 : 1);
  }
}
