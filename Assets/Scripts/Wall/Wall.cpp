#include "Assets/Scripts/Wall/Wall.h"

#include <array>

#include "Assets/Scripts/Device/Character.h"
#include "Assets/Scripts/Wall/Card.h"
#include "Assets/Scripts/Wall/Partner.h"
#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Media/SoundManager.h"
#include "Assets/Scripts/Shared/Services.h"
#include "Assets/Scripts/Wall/SurroundArranger.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"

using eng::Ref;

namespace {
constexpr double kGroupStep = 0.1;
constexpr double kCardStep = 0.025;
constexpr double kHideAfterExit = 0.5;
constexpr double kExitAfterPress = 5;
constexpr double kRollCallLeadIn = 5;
constexpr double kBeforeFirstCard = 1.5;
constexpr double kAfterTransformation = 0.25;
constexpr double kNameBeforeVoiceEnds = 0.25;

// Combination keys whose finale is a sound even in video mode.
bool NeverPlayedAsVideo(const std::string& key) {
  return key == "Marid21Quill" || key == "MaridBrantSorel";
}

// Selections that wait like a selection without a combination.
bool WaitsPlain(const std::string& key) { return key == "MaridQuill" || key == "0"; }
}  // namespace

void Wall::Awake() { instance = this; }

// --- opening and closing

void Wall::ToOpen() {
  StopAllCoroutines();
  StartCoroutine(OpenAnim("app"));
  services::PlaySound("Audio/open");
  cnt = 0;
  services::Lens(&LightEyeAnimator::StartOpenWall);
  if (eng::GameObject* root = ani.get()) root->SetActive(true);
  SetOrder("Card");
  readyList.clear();
  ShowDeviceButton(false);
}

void Wall::ToClose() {
  if (readyList.empty()) {
    DisApp();
    return;
  }
  ShowDeviceButton(true);
  SetOrder("Default");
  remix = CheckCombination();
  if (WaitsPlain(*remix)) {
    StartWaitingLoop("wait3", 3.925f, 0);
    services::Lens(&LightEyeAnimator::SpawnWait);
  } else {
    services::PlaySound("Audio/Remix");
    StartWaitingLoop("waitremix", 4, 3.6f);
    services::Lens(&LightEyeAnimator::StartSpawnWaitRemix);
  }
  SpawnChar();
  canTouch = false;
  isReady = true;
}

void Wall::DisApp() {
  ShowDeviceButton(true);
  StopAllCoroutines();
  StartCoroutine(OpenAnim("disapp"));
  services::PlaySound("Audio/close");
}

void Wall::ToDisApp() { Invoke("DisApp", kExitAfterPress); }

void Wall::ShowDeviceButton(bool shown) {
  const VessaRiseEye* device = VessaRiseEye::instance.get();
  if (const eng::Animator* button = device ? device->buttonAni.get() : nullptr)
    button->gameObject()->SetActive(shown);
}

// The loop is the device's; the wall runs it, so that stopping the wall's routines ends
// it, and leaves its handle with the device, whose own stop steps clear it. A loop still
// running from before is stopped first, or both would play their wait sounds.
void Wall::StartWaitingLoop(const std::string& audioName, float times, float delay) {
  VessaRiseEye* device = VessaRiseEye::instance.get();
  if (!device) return;
  if (device->waitCoroutine) StopCoroutine(device->waitCoroutine);
  device->waitCoroutine = StartCoroutine(device->PlayWait(audioName, times, delay, false));
}

// --- card faces and animations

void Wall::SetOrder(const std::string& names) {
  for (const Ref<Card>& ref : cardsAll)
    if (const Card* card = ref.get())
      if (eng::SpriteRenderer* face = card->spriteRenderer.get()) face->SetSortingLayerName(names);
}

void Wall::SetBright() {
  for (const Ref<Card>& ref : cardsAll)
    if (const Card* card = ref.get())
      if (eng::Animator* machine = card->animator.get()) machine->SetTrigger("bri");
}

eng::Routine Wall::OpenAnim(std::string trigger) {
  const bool entrance = trigger == "app";
  if (entrance) {
    co_await eng::Wait(kGroupStep);
    if (eng::Animator* own = animator.get()) own->SetTrigger("open");
  }
  const std::array<std::vector<Ref<Card>>*, 7> groups{&cards1, &cards2, &cards3, &cards4,
                                                      &cards5, &cards6, &cards7};
  for (std::vector<Ref<Card>>* group : groups) {
    StartCoroutine(OpenAnimList(group, trigger));
    co_await eng::Wait(kGroupStep);
  }
  if (trigger != "disapp") {
    canTouch = true;
    co_return;
  }
  canTouch = false;
  co_await eng::Wait(kHideAfterExit);
  if (eng::GameObject* root = ani.get()) root->SetActive(false);
}

eng::Routine Wall::OpenAnimList(std::vector<Ref<Card>>* cards, std::string trigger) {
  // By index, read afresh after every wait: the scene may change the group meanwhile.
  for (size_t i = 0; cards && i < cards->size(); ++i) {
    if (Card* card = (*cards)[i].get()) {
      if (!card->animator) card->animator = card->GetComponent<eng::Animator>();
      if (eng::Animator* machine = card->animator.get()) machine->SetTrigger(trigger);
    }
    co_await eng::Wait(kCardStep);
  }
}

// --- partner figures

void Wall::SpawnChar() {
  const SurroundArranger* arranger = partnerPos.get();
  eng::GameObject* container =
      arranger && arranger->container ? arranger->container->gameObject() : nullptr;
  for (size_t i = 0; i < readyList.size(); ++i)
    if (const Card* card = readyList[i].get()) SpawnPartner(*card, container);
  if (SurroundArranger* placer = partnerPos.get()) placer->Arrange(readyList.size() > 1);
}

void Wall::SpawnPartner(const Card& card, eng::GameObject* container) {
  eng::Scene* own = scene();
  const eng::GameObject* figureTemplate = ty.get();
  if (!own || !figureTemplate) return;
  eng::GameObject* clone = own->Instantiate(*figureTemplate, container);
  if (!clone) return;
  Character* figure = clone->GetComponent<Character>();
  Partner* partner = clone->GetComponent<Partner>();
  if (figure) {
    if (eng::SpriteRenderer* picture = figure->spriteRenderer.get()) picture->SetSprite(card.charSprite);
    if (eng::Animator* machine = figure->animator.get()) machine->SetTrigger("app");
  }
  clone->SetName(card.RosterKey());
  if (partner) partner->haveVideo = card.haveVideo;
  if (figure) charList.push_back(figure);
}

void Wall::BreakChar() {
  SetFigureTriggers("break");
  if (eng::GameObject* effect = clean.get()) effect->SetActive(true);
}

void Wall::ClearAllChar() {
  SetFigureTriggers("disapp");
  services::PlaySound("Audio/partnerDisApp");
  charList.clear();
}

void Wall::SetFigureTriggers(const std::string& trigger) {
  for (const Ref<Character>& ref : charList)
    if (const Character* figure = ref.get())
      if (eng::Animator* machine = figure->animator.get()) machine->SetTrigger(trigger);
}

void Wall::DestroyAllChar() {
  if (eng::Scene* own = scene())
    for (const Ref<Character>& ref : charList)
      if (Character* figure = ref.get()) own->Destroy(figure->gameObject());
  charList.clear();
  readyList.clear();
  isReady = false;
  DisApp();
}

// --- the combination and the roll call

std::string Wall::CheckCombination() const {
  RosterKeySet selection{element_equality::OrdinalIgnoreCase()};
  for (const Ref<Card>& ref : readyList)
    if (const Card* card = ref.get()) selection.Add(card->RosterKey());
  const std::string* combination = combinations.Find(selection);
  return combination ? *combination : "0";
}

eng::Routine Wall::PlayAllName() {
  // It runs on the device's runner: the wall can go while it waits.
  const Ref<Wall> self(this);
  co_await eng::Wait(kRollCallLeadIn);
  if (!self) co_return;
  if (readyList.size() == 1)
    if (const Card* solo = readyList.front().get(); solo && !solo->noTrans && !solo->noTransInSolo)
      services::PlaySound("Audio/TransP/" + solo->RosterKey() + "trans");
  co_await eng::Wait(kBeforeFirstCard);
  for (size_t i = 0; self && i < readyList.size(); ++i) {
    const Card* card = readyList[i].get();
    if (!card) continue;  // gone since it was chosen: nothing to call
    if (LightEyeAnimator* lens = LightEyeAnimator::instance.get())
      lens->PlayNameLight(card->lightColor, card->eyeColor);
    const std::string key = card->RosterKey();
    if (readyList.size() >= 2 && !card->noTrans) {
      services::PlaySound("Audio/TransP/" + key + "trans");
      co_await eng::Wait(kAfterTransformation);
      if (!self) co_return;
    }
    services::PlaySound("Audio/Voice/" + key + "voice1");
    co_await eng::Wait(services::LastSoundLength() - kNameBeforeVoiceEnds);
    if (!self) co_return;
    services::PlaySound("Audio/Name/" + key);
    co_await eng::Wait(services::LastSoundLength());
  }
  if (self) PlayFinale();
}

void Wall::PlayFinale() {
  const std::string key = remix.value_or("0");
  if (key == "0") {
    services::Lens(&LightEyeAnimator::BackToDefault);
    return;
  }
  if (services::VideoMode() && !NeverPlayedAsVideo(key)) {
    services::PlayVideo(key);
  } else {
    eng::ResourceStore* store = eng::Resources();
    eng::AudioClipPtr clip = store ? store->LoadAudio("Audio/Skill/" + key) : nullptr;
    SoundManager* sound = SoundManager::instance.get();
    if (clip && sound) {
      sound->PlaySound(clip, 1);
      services::Lens(&LightEyeAnimator::StartRemix);
    } else {
      services::Lens(&LightEyeAnimator::BackToDefault);
    }
  }
  remix = "0";
}

RISEEYE_REGISTER(Wall) {
  type.Instance(&Wall::instance)
      .Field("cards1", &Wall::cards1)
      .Field("cards2", &Wall::cards2)
      .Field("cards3", &Wall::cards3)
      .Field("cards4", &Wall::cards4)
      .Field("cards5", &Wall::cards5)
      .Field("cards6", &Wall::cards6)
      .Field("cards7", &Wall::cards7)
      .Field("cardsAll", &Wall::cardsAll)
      .Field("ani", &Wall::ani)
      .Field("animator", &Wall::animator)
      .Field("canTouch", &Wall::canTouch)
      .Field("readyList", &Wall::readyList)
      .Field("charList", &Wall::charList)
      .Field("isReady", &Wall::isReady)
      .Field("partnerPos", &Wall::partnerPos)
      .Field("ty", &Wall::ty)
      .Field("clean", &Wall::clean)
      .Field("remix", &Wall::remix)
      .Field("cnt", &Wall::cnt)
      .Field("combinations", &Wall::combinations)
      .Operation("ToOpen", &Wall::ToOpen)
      .Operation("ToClose", &Wall::ToClose)
      .Operation("DisApp", &Wall::DisApp)
      .Operation("ToDisApp", &Wall::ToDisApp)
      .Operation("SetOrder", &Wall::SetOrder)
      .Operation("SetBright", &Wall::SetBright)
      .Operation("SpawnChar", &Wall::SpawnChar)
      .Operation("BreakChar", &Wall::BreakChar)
      .Operation("ClearAllChar", &Wall::ClearAllChar)
      .Operation("DestroyAllChar", &Wall::DestroyAllChar);
}
