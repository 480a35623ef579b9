#include "tests/Scripts/Device/DeviceFixture.h"

#include "tests/Support/StandInServices.h"

#include <algorithm>
#include <memory>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Renderer.h"
#include "Engine/Video/VideoPlayer.h"

using eng::GameObject;

namespace devtest {

namespace {
const char* const kFormKeys[] = {"Kaelo",       "Kaelored", "Kaeloblue", "KaeloPelioRise",
                                 "KaeloBeyond", "Kaelosy",  "Kaeloyx",   "Kaelou",
                                 "Kaelousy",    "Kaelousyy"};
const char* const kSounds[] = {"Audio/Trans/press",
                               "Audio/Trans/fly",
                               "Audio/VessaRise",
                               "Audio/VessaRiseShort",
                               "Audio/KaeloArmorOut",
                               "Audio/KaeloArmor",
                               "Audio/tuo",
                               "Audio/Pelioscap2",
                               "Audio/start",
                               "Audio/open",
                               "Audio/close",
                               "Audio/Touch/TouchKaeloPelioRise",
                               "Audio/Touch/TouchKaeloBeyond",
                               "Audio/Touch/TouchKaeloSy",
                               "Audio/Touch/TouchKaeloyx",
                               "Audio/Touch/TouchKaelou",
                               "Audio/wait/wait1",
                               "Audio/wait/waitz2",
                               "Audio/wait/waitsy",
                               "Audio/wait/waityx",
                               "Audio/wait/waitu",
                               "Audio/wait/wait3"};
}  // namespace

DeviceFixture::DeviceFixture() {
  AddResources();
  BuildServices();
  BuildTemplates();
  BuildDevice();
}

DeviceFixture::~DeviceFixture() {
  VessaRiseEye::instance.reset();
  SoundManager::instance.reset();
  LightEyeAnimator::instance.reset();
  CameraShake::instance.reset();
  VideoManager::instance.reset();
  Wall::instance.reset();
}

void DeviceFixture::AddResources() {
  for (const char* key : kFormKeys) {
    resources.Add(std::string("Audio/Trans/") + key, eng::AssetKind::Audio,
                  key + std::string(".wav"), 3);
    resources.Add(std::string("Video/") + key, eng::AssetKind::Video, key + std::string(".webm"),
                  4);
  }
  for (const char* path : kSounds) resources.Add(path, eng::AssetKind::Audio, "sound.wav", 1);
  resources.Add("Video/Hero", eng::AssetKind::Video, "Hero.webm", 4);
}

void DeviceFixture::BuildServices() {
  sounds = eng::test::standin::MakeSounds(*scene);
  sounds->audioSourceBgm = Add<eng::AudioSource>(Object("Music", sounds->gameObject()));
  shake = eng::test::standin::MakeShake(*scene);
  shake->shakeAmount = kUnsetShake;
  lensAnimator = eng::test::standin::MakeLens(*scene);
  videos = eng::test::standin::MakeVideos(*scene);
}

GameObject* DeviceFixture::Part(const std::string& name, bool active) {
  return Object(name, device->gameObject(), active);
}

void DeviceFixture::BuildDevice() {
  GameObject* root = Object("Device");
  device = Add<VessaRiseEye>(root);
  img = Part("Img");
  huan = Part("Huan", false);
  openHuanIcon = Part("OpenHuan", false);
  openCard = Part("OpenCard", false);
  backIcon = Part("Back", false);
  openDevice = Part("Open");
  settingButton = Part("Settings");
  sizePanel = Part("SizePanel");
  waitBg = Part("WaitBg", false);
  henshinBg = Part("HenshinBg", false);
  henshinKaeloBg = Part("HenshinKaeloBg", false);
  dfall = Part("Fall", false);
  yzz = Part("Yzz", false);
  button = Part("Button");
  eye = Part("Eye");
  anchor = Part("CharPos");
  wallOpener = Part("OpenWall");
  auto* opener = Add<eng::Button>(wallOpener);
  opener->onClick.AddListener([this](const eng::Value&) { ++wallOpenerClicks; });
  videoToggle = Add<eng::Toggle>(Part("VideoMode"));

  device->img = img;
  device->huan = huan;
  device->openHuanIcon = openHuanIcon;
  device->openCard = openCard;
  device->backIcon = backIcon;
  device->openVessaRiseEye = openDevice;
  device->settingButton = settingButton;
  device->changeSizePanel = sizePanel;
  device->waitBg = waitBg;
  device->henshinBg = henshinBg;
  device->henshinKaeloBg = henshinKaeloBg;
  device->dfall = dfall;
  device->yzz = yzz;
  device->buttonAni = Add<eng::Animator>(button);
  device->kaeloEye = Add<eng::Animator>(eye);
  device->charPos = &anchor->transform();
  device->openWallIcon = opener;
  device->toggle = videoToggle;
  device->kaelo = kaelo;
  device->kaeloRed = kaeloRed;
  device->kaeloBlue = kaeloBlue;
  device->kaeloPelioRise = kaeloPelioRise;
  device->kaeloBeyond = kaeloBeyond;
  device->kaeloSy = kaeloSy;
  device->kaeloYx = kaeloYx;
}

GameObject* DeviceFixture::FigureTemplate(const std::string& name) {
  auto root = std::make_unique<GameObject>(name);
  auto* sprite = root->AddComponent<eng::SpriteRenderer>();
  sprite->SetColor({1, 1, 1, 0});
  auto* animator = root->AddComponent<eng::Animator>();
  auto* figure = root->AddComponent<Character>();
  figure->spriteRenderer = sprite;
  figure->animator = animator;

  auto armor = std::make_unique<GameObject>("Armor");
  armor->SetActive(false);
  auto* armorAnimator = armor->AddComponent<eng::Animator>();
  auto* armorBehaviour = armor->AddComponent<KaeloArmor>();
  armorBehaviour->animator = armorAnimator;
  armorBehaviour->trigger = "on";
  figure->kaeloArmor = root->AdoptChild(std::move(armor));

  auto shine = std::make_unique<GameObject>("Shine");
  shine->SetActive(false);
  figure->shining = root->AdoptChild(std::move(shine));

  auto cape = std::make_unique<GameObject>("Cape");
  figure->kaeloCape = cape->AddComponent<eng::Animator>();
  root->AdoptChild(std::move(cape));
  return scene->AddTemplate(std::move(root));
}

void DeviceFixture::BuildTemplates() {
  kaelo = FigureTemplate("Kaelo");
  kaeloRed = FigureTemplate("KaeloRed");
  kaeloBlue = FigureTemplate("KaeloBlue");
  kaeloPelioRise = FigureTemplate("KaeloPelioRise");
  kaeloBeyond = FigureTemplate("KaeloBeyond");
  kaeloSy = FigureTemplate("KaeloSy");
  kaeloYx = FigureTemplate("KaeloYx");
}

Wall* DeviceFixture::MakeWall() { return Add<Wall>(Object("Wall")); }

Card* DeviceFixture::AddReadyCard(Wall& wall, const std::string& rosterKey, bool haveVideo) {
  Card* card = Add<Card>(Object(rosterKey, wall.gameObject()));
  card->haveVideo = haveVideo;
  wall.readyList.emplace_back(card);
  return card;
}

std::vector<std::string> DeviceFixture::Sounds(size_t skip) const {
  std::vector<std::string> out;
  for (const auto& e : trace->Of("sound"))
    if (e["clip"].is_string()) out.push_back(e["clip"]);
  out.erase(out.begin(), out.begin() + static_cast<long>(std::min(skip, out.size())));
  return out;
}

int DeviceFixture::SoundCount(const std::string& path) const {
  int n = 0;
  for (const std::string& s : Sounds()) n += s == path ? 1 : 0;
  return n;
}

std::vector<std::string> DeviceFixture::Triggers(const GameObject* object) const {
  std::vector<std::string> out;
  const std::string path = object->Path();
  for (const auto& e : trace->Of("trigger"))
    if (e["object"] == path) out.push_back(e["name"]);
  return out;
}

std::vector<nlohmann::json> DeviceFixture::VideoPlays() const {
  std::vector<nlohmann::json> out;
  for (const auto& e : trace->Of("video"))
    if (e["op"] == "play") out.push_back(e);
  return out;
}

std::pair<eng::Color, eng::Color> DeviceFixture::LensColors() {
  const eng::MaterialPtr m = lensAnimator->LightMaterial();
  return {m->GetColor("_GradientColorA"), m->GetColor("_GradientColorB")};
}

std::vector<Character*> DeviceFixture::Figures() const {
  std::vector<Character*> out;
  for (const auto& child : anchor->children())
    if (child->IsAlive())
      if (auto* figure = child->GetComponent<Character>()) out.push_back(figure);
  return out;
}

Character* DeviceFixture::LastFigure() const {
  const std::vector<Character*> all = Figures();
  return all.empty() ? nullptr : all.back();
}

Character* DeviceFixture::SettleNewestFigure() {
  Character* figure = LastFigure();
  if (!figure) return nullptr;
  figure->ChangeCharFast();
  figure->SetHenshinFalse();
  return figure;
}

Character* DeviceFixture::StartIn(const std::string& key, GameObject* form) {
  Play();
  Character* figure = scene->Instantiate(*form, anchor)->GetComponent<Character>();
  figure->ChangeCharFast();
  device->Trans = key;
  device->isHenshining = false;
  return figure;
}

Character* DeviceFixture::PressAndSettle() {
  device->PressButton();
  Seconds(VessaRiseEye::kFigureDelay);
  return SettleNewestFigure();
}

}  // namespace devtest
