#include "Assets/Scripts/Device/VessaRiseEye.h"

#include <array>

#include "Assets/Scripts/Device/Character.h"
#include "Assets/Scripts/Shared/Services.h"
#include "Assets/Scripts/Device/KaeloArmor.h"
#include "Assets/Scripts/Lights/LightEyeAnimator.h"
#include "Assets/Scripts/Media/VideoManager.h"
#include "Assets/Scripts/Wall/Card.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "Engine/Core/Application.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/Tween.h"
#include "Engine/Core/TypeRegistry.h"

using eng::Ref;

// One row of the form table: what a `targetId` turns the device into.
struct VessaRiseEye::FormRow {
  Ref<eng::GameObject> VessaRiseEye::*figure;
  const char* key;  // null: the armor case, whose key follows from the key before it
  void (LightEyeAnimator::*preset)();
  bool takesArmorOff;
};

// One row of the ring table, for ring icons 1 to 5.
struct VessaRiseEye::RingRow {
  float startX, endY;
  const char* touchSound;
  const char* waitSound;
  float times, delay;
  void (LightEyeAnimator::*preset)();
};

namespace {
using FormRow = VessaRiseEye::FormRow;
using RingRow = VessaRiseEye::RingRow;

constexpr int kArmorForm = 5;
constexpr int kPelioRiseForm = 1;
constexpr int kSyForm = 3;
constexpr float kRingStartY = 20;

const std::array<FormRow, 8> kForms{{
    {&VessaRiseEye::kaelo, "Kaelo", &LightEyeAnimator::StartKaeloNormal, false},
    {&VessaRiseEye::kaeloPelioRise, "KaeloPelioRise", &LightEyeAnimator::StartKaeloPelioRise,
     false},
    {&VessaRiseEye::kaeloBeyond, "KaeloBeyond", &LightEyeAnimator::StartKaeloBeyond, false},
    {&VessaRiseEye::kaeloSy, "Kaelosy", &LightEyeAnimator::StartKaeloSy, false},
    {&VessaRiseEye::kaeloYx, "Kaeloyx", &LightEyeAnimator::StartKaeloYx, false},
    {&VessaRiseEye::kaelo, nullptr, &LightEyeAnimator::StartKaelou, false},
    {&VessaRiseEye::kaeloRed, "Kaelored", &LightEyeAnimator::StartKaeloRed, true},
    {&VessaRiseEye::kaeloBlue, "Kaeloblue", &LightEyeAnimator::StartKaeloBlue, true},
}};

const std::array<RingRow, 5> kRing{{
    {2.7f, 9.8f, "Audio/Touch/TouchKaeloPelioRise", "wait1", 3.68f, 2.26f,
     &LightEyeAnimator::StartKaeloPelioRiseTouch},
    {-1, 8.2f, "Audio/Touch/TouchKaeloBeyond", "waitz2", 2.4f, 1.9f,
     &LightEyeAnimator::StartKaeloBeyondTouch},
    {-0.09f, 9.77f, "Audio/Touch/TouchKaeloSy", "waitsy", 2.12f, 2.8f,
     &LightEyeAnimator::StartKaeloSyTouch},
    {-1.06f, 11.23f, "Audio/Touch/TouchKaeloyx", "waityx", 2.065f, 2.25f,
     &LightEyeAnimator::StartKaeloYxTouch},
    {-2.74f, 9.62f, "Audio/Touch/TouchKaelou", "waitu", 1.788f, 2.45f,
     &LightEyeAnimator::StartKaelouTouch},
}};

const FormRow* FormFor(int targetId) {
  if (targetId < 0 || targetId >= static_cast<int>(kForms.size())) return nullptr;
  return &kForms[static_cast<size_t>(targetId)];
}

const RingRow* RingRowFor(int index) {
  if (index < 1 || index > static_cast<int>(kRing.size())) return nullptr;
  return &kRing[static_cast<size_t>(index - 1)];
}

void StartPreset(void (LightEyeAnimator::*preset)()) {
  if (LightEyeAnimator* lens = LightEyeAnimator::instance.get()) (lens->*preset)();
}

// The armor form keeps the form it is put on, marked as armored; keys without an armored
// form stay as they are.
std::string ArmoredKey(const std::string& key, bool fromYx) {
  if (key == "Kaelo") return "Kaelou";
  if (key == "Kaelosy") return fromYx ? "Kaelousyy" : "Kaelousy";
  return key;
}

std::string UnarmoredKey(const std::string& key) {
  if (key == "Kaelou") return "Kaelo";
  if (key == "Kaelousy") return "Kaelosy";
  return key;
}

bool IsArmoredKey(const std::string& key) {
  return key == "Kaelou" || key == "Kaelousy" || key == "Kaelousyy";
}
}  // namespace

// --- creation and first showing

void VessaRiseEye::Awake() {
  eng::Application::SetTargetFrameRate(60);
  services::SetShown(yzz, true);
  instance = this;
}

void VessaRiseEye::Start() {
  PlaceImg(kImgClosed);
  services::SetTrigger(kaeloEye, "default");
}

void VessaRiseEye::OnDestroy() { KeepScreenAwake(false); }

bool VessaRiseEye::VideoMode() const {
  const eng::Toggle* t = toggle.get();
  return t && t->isOn();
}

void VessaRiseEye::ShowKaeloBg() {
  if (!VideoMode()) services::SetShown(henshinKaeloBg, true);
}

// --- the presses

void VessaRiseEye::PressKaeloEyeButton() {
  if (isHenshin || isHenshining) return;
  isHenshining = true;
  services::PressShake();
  targetId = 0;
  services::SetTrigger(kaeloEye, "press");
  StartTransformation();
}

void VessaRiseEye::PressButton() {
  if (isHenshining) return;
  services::SetTrigger(buttonAni, "press");
  isWaiting = false;
  services::PressShake();
  StopAllCoroutines();
  if (Wall* wall = Wall::instance.get(); wall && wall->isReady) {
    RunWallBranch(*wall);
  } else if (Trans != "KaeloPelioRise" || isReadyHenshin) {
    RunFormBranch();
  } else {
    RunPelioRiseBranch();
  }
}

void VessaRiseEye::RunWallBranch(Wall& wall) {
  wall.isReady = false;
  wall.ToDisApp();
  wall.BreakChar();
  // The wall's closing runs the waiting loop on the wall's own runner, out of reach of the
  // device's stop above.
  StopWaitLoop();
  services::StopSoundChannel();
  StartPreset(&LightEyeAnimator::StartSpawnStart);
  const Card* soloCard = wall.readyList.size() == 1 ? wall.readyList.front().get() : nullptr;
  if (soloCard && VideoMode() && soloCard->haveVideo) {
    StartVideoLater(soloCard->gameObject()->name(), kCardVideoDelay);
    services::PlaySound("Audio/VessaRiseShort");
    return;
  }
  services::PlaySound("Audio/VessaRise");
  StartCoroutine(wall.PlayAllName());
}

void VessaRiseEye::RunFormBranch() {
  // The armor form leaves the lock to the armor's own clip events.
  if (targetId != kArmorForm) isHenshining = true;
  if (!isReadyHenshin) targetId = NextFormFromKey();
  StartTransformation();
}

int VessaRiseEye::NextFormFromKey() const {
  if (Trans.empty() || Trans == "Kaeloblue") return 0;
  if (Trans == "Kaelo") return 6;
  if (Trans == "Kaelored") return 7;
  return targetId;  // the other forms run again
}

void VessaRiseEye::RunPelioRiseBranch() {
  eng::Button* opener = openWallIcon.get();
  if (opener && opener->gameObject()->activeInHierarchy()) opener->onClick.Invoke(*opener);
}

void VessaRiseEye::StartTransformation() { StartCoroutine(InitChar()); }

void VessaRiseEye::PlayHenshinVideo() {
  if (VideoManager* videos = VideoManager::instance.get()) videos->PlayPreloadedVideo();
}

// --- the transformation routine

eng::Routine VessaRiseEye::InitChar() {
  const Ref<VessaRiseEye> self(this);
  StopWaitLoop();
  isReadyHenshin = false;
  services::StopSoundChannel();
  Ref<eng::GameObject> figureTemplate;
  if (const FormRow* row = FormFor(targetId)) figureTemplate = ApplyForm(*row);
  PlayFormSoundOrVideo();
  co_await eng::Wait(kFigureDelay);
  if (!self) co_return;
  if (eng::GameObject* chosen = figureTemplate.get()) PlaceFigure(*chosen);
}

Ref<eng::GameObject> VessaRiseEye::ApplyForm(const FormRow& row) {
  if (targetId == kSyForm) isSyyx = Trans == "Kaeloyx";
  Trans = row.key ? std::string(row.key) : ArmoredKey(Trans, isSyyx);
  StartPreset(row.preset);
  if (targetId == kPelioRiseForm) {
    services::SetShown(waitBg, false);
    services::SetShown(henshinBg, true);
  }
  if (row.takesArmorOff) TakeArmorOff();
  return this->*row.figure;
}

void VessaRiseEye::PlayFormSoundOrVideo() {
  const bool armor = targetId == kArmorForm;
  // An armor choice on a form without an armored form has no video of its own.
  if (VideoMode() && (!armor || IsArmoredKey(Trans))) {
    services::PlaySound("Audio/Trans/press");
    StartVideoLater(Trans, kFormVideoDelay);
    return;
  }
  services::PlaySound(armor ? std::string("Audio/Trans/Kaelou") : "Audio/Trans/" + Trans);
}

void VessaRiseEye::StartVideoLater(const std::string& name, double delay) {
  if (VideoManager* videos = VideoManager::instance.get()) videos->PreloadVideo(name, false);
  // A delayed call, not a routine: stopping the device's routines must not cancel it.
  Invoke("PlayHenshinVideo", delay);
}

void VessaRiseEye::PlaceFigure(eng::GameObject& figureTemplate) {
  Character* current = curChar.get();
  if (current)
    if (eng::SpriteRenderer* sprite = current->spriteRenderer.get()) sprite->SetSortingOrder(-1);
  if (targetId == kArmorForm) {
    Character* wearer = current;
    if (!wearer) {
      eng::GameObject* clone = CloneFigure(figureTemplate);
      wearer = clone ? clone->GetComponent<Character>() : nullptr;
    }
    if (wearer) services::SetShown(wearer->kaeloArmor, true);
    return;
  }
  eng::GameObject* clone = CloneFigure(figureTemplate);
  if (!clone || Trans != "Kaelo") return;
  const Character* figure = clone->GetComponent<Character>();
  eng::Animator* animator =
      figure && figure->animator ? figure->animator.get() : clone->GetComponent<eng::Animator>();
  if (animator) animator->SetTrigger(VideoMode() ? "fast" : "henshin");
}

eng::GameObject* VessaRiseEye::CloneFigure(eng::GameObject& figureTemplate) {
  eng::Scene* s = scene();
  eng::Transform* anchor = charPos.get();
  if (!s || !anchor) return nullptr;
  return s->Instantiate(figureTemplate, anchor->gameObject());
}

// --- open, close and the ring

void VessaRiseEye::KeepScreenAwake(bool on) {
  if (screenKeptAwake_ == on) return;
  screenKeptAwake_ = on;
  eng::Application::KeepScreenAwake(on);
}

void VessaRiseEye::PlaceImg(const eng::Vec3& position) {
  if (eng::GameObject* image = img.get()) image->transform().SetLocalPosition(position);
}

bool VessaRiseEye::TakeArmorOff() {
  const Character* current = curChar.get();
  if (!current || !services::IsShown(current->kaeloArmor)) return false;
  eng::GameObject* armor = current->kaeloArmor.get();
  const KaeloArmor* behaviour = armor->GetComponent<KaeloArmor>();
  eng::Animator* machine = behaviour && behaviour->animator ? behaviour->animator.get()
                                                            : armor->GetComponent<eng::Animator>();
  if (machine) machine->SetTrigger("out");
  services::PlaySound("Audio/KaeloArmorOut");
  return true;
}

void VessaRiseEye::StopWaitLoop() {
  if (!waitCoroutine) return;
  StopCoroutine(waitCoroutine);
  waitCoroutine.Clear();
}

void VessaRiseEye::OpenVessaRiseEye() {
  PlaceImg(kImgOpen);
  KeepScreenAwake(true);
  services::SetShown(openCard, true);
  services::SetShown(openHuanIcon, true);
  services::SetShown(backIcon, true);
  services::SetShown(openVessaRiseEye, false);
  if (LightEyeAnimator* lens = LightEyeAnimator::instance.get()) lens->OpenEye();
  services::PlaySound("Audio/start");
}

void VessaRiseEye::CloseVessaRiseEye() {
  PlaceImg(kImgClosed);
  KeepScreenAwake(false);
  services::SetShown(openCard, false);
  services::SetShown(openHuanIcon, false);
  services::SetShown(backIcon, false);
  services::SetTrigger(kaeloEye, "default");
  services::SetShown(huan, false);
  StopAllCoroutines();
  if (Wall* wall = Wall::instance.get()) wall->StopAllCoroutines();
  services::SetShown(henshinBg, false);
  services::SetShown(waitBg, false);
  isHenshin = false;
  isWaiting = false;
  DestroyCurChar();
  // A close ends any transformation under way: its routine is stopped before it places a
  // figure, and the current figure (with the armor whose clip would release the lock) is
  // gone. Nothing else would ever clear the lock, and every later press would be ignored.
  isHenshining = false;
}

void VessaRiseEye::OpenHuan() {
  eng::Transform& own = transform();
  oriScale = own.localScale();
  own.SetLocalScale({1, 1, 1});
  PlaceImg(kImgClosed);
  services::SetShown(settingButton, false);
  services::SetShown(changeSizePanel, false);
  services::SetShown(huan, true);
  services::SetShown(openHuanIcon, false);
  TakeArmorOff();
}

void VessaRiseEye::CloseHuan() {
  PlaceImg(kImgOpen);
  transform().SetLocalScale(oriScale);
  services::SetShown(settingButton, true);
  services::SetShown(huan, false);
  services::SetShown(openHuanIcon, true);
  services::SetShown(openCard, true);
}

void VessaRiseEye::TouchHuan(int index) {
  isWaiting = false;
  Wall* wall = Wall::instance.get();
  if (wall) wall->isReady = false;
  StopWaitLoop();
  services::SetShown(waitBg, false);
  targetId = index;
  if (wall && !wall->charList.empty()) wall->DestroyAllChar();
  const RingRow* row = RingRowFor(index);
  eng::GameObject* image = img.get();
  if (!row || !image) return;
  eng::Transform& t = image->transform();
  t.SetLocalPosition({row->startX, kRingStartY, 0});
  const Ref<VessaRiseEye> self(this);
  eng::MoveLocalY(t, row->endY, kRingMoveSeconds, [self, row] {
    if (VessaRiseEye* device = self.get()) device->OnRingMoveDone(*row);
  });
}

void VessaRiseEye::OnRingMoveDone(const RingRow& row) {
  services::PressShake();
  services::PlaySound(row.touchSound);
  // Two touches within the ring's move both end here: the first touch's loop must not run
  // on unseen, where only a short press or a close would ever stop it.
  StopWaitLoop();
  waitCoroutine = StartCoroutine(PlayWait(row.waitSound, row.times, row.delay, true));
  StartPreset(row.preset);
}

eng::Routine VessaRiseEye::PlayWait(std::string audioName, float times, float delay, bool flag) {
  // The wall may run this loop on its own runner: the device can go while it waits.
  const Ref<VessaRiseEye> self(this);
  isWaiting = true;
  co_await eng::Wait(delay);
  if (!self) co_return;
  if (flag) {
    CloseHuan();
    isReadyHenshin = true;
    if (targetId == kPelioRiseForm) services::SetShown(waitBg, true);
  }
  const std::string sound = "Audio/wait/" + audioName;
  while (self && waitCoroutine) {
    services::PlaySound(sound);
    co_await eng::Wait(times);
  }
}

// --- the long press

void VessaRiseEye::PressButtonLong() {
  const eng::Animator* button = buttonAni.get();
  if (!button || !button->gameObject()->activeInHierarchy() || isHenshining) return;
  if (services::IsShown(huan)) {
    CloseHuan();
    return;
  }
  if (Wall* wall = Wall::instance.get(); wall && !wall->charList.empty()) wall->DestroyAllChar();
  services::SetTrigger(buttonAni, "press");
  services::PressShake();
  if (!curChar) return;
  if (TakeArmorOff()) {
    Trans = UnarmoredKey(Trans);
    return;
  }
  if (Trans == "Kaelo") {
    DestroyCurChar();
    Trans.clear();
    if (LightEyeAnimator* lens = LightEyeAnimator::instance.get()) lens->SetNone();
    services::PlaySound("Audio/Trans/fly");
    CloseVessaRiseEye();
    return;
  }
  targetId = 0;
  StartTransformation();
}

void VessaRiseEye::DestroyCurChar() {
  Character* current = curChar.get();
  eng::Scene* s = scene();
  if (current && s) s->Destroy(current->gameObject());
}

RISEEYE_REGISTER(VessaRiseEye) {
  type.Instance(&VessaRiseEye::instance)
      .Field("curChar", &VessaRiseEye::curChar)
      .Field("kaelo", &VessaRiseEye::kaelo)
      .Field("kaeloRed", &VessaRiseEye::kaeloRed)
      .Field("kaeloBlue", &VessaRiseEye::kaeloBlue)
      .Field("kaeloPelioRise", &VessaRiseEye::kaeloPelioRise)
      .Field("kaeloBeyond", &VessaRiseEye::kaeloBeyond)
      .Field("kaeloSy", &VessaRiseEye::kaeloSy)
      .Field("kaeloYx", &VessaRiseEye::kaeloYx)
      .Field("charPos", &VessaRiseEye::charPos)
      .Field("buttonAni", &VessaRiseEye::buttonAni)
      .Field("img", &VessaRiseEye::img)
      .Field("huan", &VessaRiseEye::huan)
      .Field("openHuanIcon", &VessaRiseEye::openHuanIcon)
      .Field("PosPelioRise", &VessaRiseEye::PosPelioRise)
      .Field("waitCoroutine", &VessaRiseEye::waitCoroutine)
      .Field("targetId", &VessaRiseEye::targetId)
      .Field("waitBg", &VessaRiseEye::waitBg)
      .Field("henshinBg", &VessaRiseEye::henshinBg)
      .Field("henshinKaeloBg", &VessaRiseEye::henshinKaeloBg)
      .Field("Trans", &VessaRiseEye::Trans)
      .Field("openWallIcon", &VessaRiseEye::openWallIcon)
      .Field("isReadyHenshin", &VessaRiseEye::isReadyHenshin)
      .Field("dfall", &VessaRiseEye::dfall)
      .Field("isCape", &VessaRiseEye::isCape)
      .Field("kaeloEye", &VessaRiseEye::kaeloEye)
      .Field("openVessaRiseEye", &VessaRiseEye::openVessaRiseEye)
      .Field("openCard", &VessaRiseEye::openCard)
      .Field("backIcon", &VessaRiseEye::backIcon)
      .Field("isHenshin", &VessaRiseEye::isHenshin)
      .Field("isHenshining", &VessaRiseEye::isHenshining)
      .Field("isWaiting", &VessaRiseEye::isWaiting)
      .Field("toggle", &VessaRiseEye::toggle)
      .Field("settingButton", &VessaRiseEye::settingButton)
      .Field("changeSizePanel", &VessaRiseEye::changeSizePanel)
      .Field("oriScale", &VessaRiseEye::oriScale)
      .Field("isSyyx", &VessaRiseEye::isSyyx)
      .Field("yzz", &VessaRiseEye::yzz)
      .Operation("ShowKaeloBg", &VessaRiseEye::ShowKaeloBg)
      .Operation("PressKaeloEyeButton", &VessaRiseEye::PressKaeloEyeButton)
      .Operation("PressButton", &VessaRiseEye::PressButton)
      .Operation("PlayHenshinVideo", &VessaRiseEye::PlayHenshinVideo)
      .Operation("OpenVessaRiseEye", &VessaRiseEye::OpenVessaRiseEye)
      .Operation("CloseVessaRiseEye", &VessaRiseEye::CloseVessaRiseEye)
      .Operation("OpenHuan", &VessaRiseEye::OpenHuan)
      .Operation("CloseHuan", &VessaRiseEye::CloseHuan)
      .Operation("TouchHuan", &VessaRiseEye::TouchHuan)
      .Operation("PressButtonLong", &VessaRiseEye::PressButtonLong)
      .Operation("DestroyCurChar", &VessaRiseEye::DestroyCurChar);
}
