#include "tests/Scripts/Wall/WallFixture.h"

#include "tests/Support/StandInServices.h"

#include <array>
#include <memory>

#include "Assets/Scripts/Lights/CardEffect.h"
#include "Assets/Scripts/Wall/Partner.h"
#include "Engine/Audio/AudioSource.h"
#include "Engine/Render/Material.h"
#include "Engine/Render/Renderer.h"
#include "Engine/UI/Graphics.h"
#include "Engine/Video/VideoPlayer.h"

using eng::GameObject;

namespace walltest {

namespace {
std::vector<eng::Ref<Card>> Wall::*const kGroups[] = {&Wall::cards1, &Wall::cards2, &Wall::cards3,
                                                      &Wall::cards4, &Wall::cards5, &Wall::cards6,
                                                      &Wall::cards7};
}  // namespace

WallFixture::WallFixture() {
  resources.Add("Data/combinations", eng::AssetKind::Data,
                std::string(RISEEYE_SOURCE_DIR) + "/Assets/Data/combinations.json");
  BuildServices();
  BuildDevice();
  BuildWall();
}

WallFixture::~WallFixture() {
  Wall::instance.reset();
  VessaRiseEye::instance.reset();
  SoundManager::instance.reset();
  LightEyeAnimator::instance.reset();
  CameraShake::instance.reset();
  VideoManager::instance.reset();
  Tip::instance.reset();
}

void WallFixture::BuildServices() {
  sounds = eng::test::standin::MakeSounds(*scene);
  shake = eng::test::standin::MakeShake(*scene);
  lensAnimator = eng::test::standin::MakeLens(*scene);
  lensMaterial = lensAnimator->lightRenderer->material().get();
  videos = eng::test::standin::MakeVideos(*scene);

  GameObject* tipObject = Object("Tip");
  tip = Add<Tip>(tipObject);
  tip->audioSource = Add<eng::AudioSource>(Object("Voice", tipObject));
  subtitle = Add<eng::TextMesh>(Object("Subtitle", tipObject));
  tip->textMesh = subtitle;
}

void WallFixture::BuildDevice() {
  GameObject* root = Object("Device");
  device = Add<VessaRiseEye>(root);
  deviceButton = Object("Button", root);
  device->buttonAni = Add<eng::Animator>(deviceButton);
  videoToggle = Add<eng::Toggle>(Object("VideoMode", root));
  device->toggle = videoToggle;
}

void WallFixture::BuildWall() {
  GameObject* root = Object("Wall");
  wallAnimator = Add<eng::Animator>(root);
  wall = Add<Wall>(root);
  ani = Object("Ani", root, false);
  for (int g = 1; g <= 7; ++g) Object("Group" + std::to_string(g), ani);
  clean = Object("Clean", root, false);
  GameObject* target = Object("PartnerTarget", root);
  target->transform().SetLocalPosition({0, 1, 0});
  partners = Object("Partners", root);
  arranger = Add<SurroundArranger>(partners);
  arranger->target = &target->transform();
  arranger->container = &partners->transform();
  partnerTemplate = BuildPartnerTemplate();
  effectTemplate = BuildEffectTemplate();

  wall->ani = ani;
  wall->animator = wallAnimator;
  wall->partnerPos = arranger;
  wall->ty = partnerTemplate;
  wall->clean = clean;
}

GameObject* WallFixture::BuildPartnerTemplate() {
  auto root = std::make_unique<GameObject>("Partner");
  auto* sprite = root->AddComponent<eng::SpriteRenderer>();
  auto* animator = root->AddComponent<eng::Animator>();
  auto* figure = root->AddComponent<Character>();
  figure->spriteRenderer = sprite;
  figure->animator = animator;
  root->AddComponent<Partner>();
  return scene->AddTemplate(std::move(root));
}

GameObject* WallFixture::BuildEffectTemplate() {
  auto root = std::make_unique<GameObject>("CardEffect");
  auto* sprite = root->AddComponent<eng::SpriteRenderer>();
  root->AddComponent<CardEffect>()->spriteRenderer = sprite;
  return scene->AddTemplate(std::move(root));
}

Card* WallFixture::AddCard(int group, const std::string& rosterKey) {
  GameObject* object = Object(rosterKey, ani->Child(group - 1));
  auto* face = Add<eng::SpriteRenderer>(object);
  resources.Add("Image/Card/" + rosterKey, eng::AssetKind::Sprite, rosterKey + ".png", 0, 96, 128);
  face->SetSprite(resources.LoadSprite("Image/Card/" + rosterKey));
  face->SetSortingLayerName("Default");
  Add<eng::Animator>(object);
  Card* card = Add<Card>(object);
  card->spriteRenderer = face;
  card->cardEffectPre = effectTemplate;
  (wall->*kGroups[group - 1]).emplace_back(card);
  wall->cardsAll.emplace_back(card);
  return card;
}

void WallFixture::AddSound(const std::string& path, double seconds) {
  resources.Add(path, eng::AssetKind::Audio, "sound.wav", seconds);
}

void WallFixture::AddCardSounds(const std::string& rosterKey, double name, double voice,
                                double trans) {
  AddSound("Audio/Name/" + rosterKey, name);
  AddSound("Audio/Voice/" + rosterKey + "voice1", voice);
  AddSound("Audio/TransP/" + rosterKey + "trans", trans);
}

void WallFixture::OpenForTouches(const std::string& form) {
  device->Trans = form;
  Play();
  ani->SetActive(true);
  wall->canTouch = true;
}

std::vector<SoundEvent> WallFixture::Sounds() const {
  std::vector<SoundEvent> out;
  for (const auto& e : trace->Of("sound"))
    if (e["clip"].is_string()) out.push_back({e["t"].get<double>(), e["clip"].get<std::string>()});
  return out;
}

std::vector<std::string> WallFixture::SoundClips(double since) const {
  std::vector<std::string> out;
  for (const SoundEvent& s : Sounds())
    if (s.t > since) out.push_back(s.clip);
  return out;
}

int WallFixture::SoundCount(const std::string& path) const {
  int n = 0;
  for (const SoundEvent& s : Sounds()) n += s.clip == path ? 1 : 0;
  return n;
}

double WallFixture::SoundTime(const std::string& path, double since) const {
  for (const SoundEvent& s : Sounds())
    if (s.clip == path && s.t >= since - 1e-9) return s.t;
  return -1;
}

std::vector<std::string> WallFixture::Triggers(const GameObject* object) const {
  std::vector<std::string> out;
  for (const auto& e : trace->Of("trigger"))
    if (e["object"] == object->Path()) out.push_back(e["name"]);
  return out;
}

std::vector<double> WallFixture::TriggerTimes(const GameObject* object, const std::string& name) const {
  std::vector<double> out;
  for (const auto& e : trace->Of("trigger"))
    if (e["object"] == object->Path() && e["name"] == name) out.push_back(e["t"].get<double>());
  return out;
}

std::pair<eng::Color, eng::Color> WallFixture::LensColors() const {
  return {lensMaterial->GetColor("_GradientColorA"), lensMaterial->GetColor("_GradientColorB")};
}

}  // namespace walltest
