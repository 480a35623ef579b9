#include "Assets/Scripts/Wall/Card.h"

#include "Assets/Scripts/Lights/CameraShake.h"
#include "Assets/Scripts/Lights/CardEffect.h"
#include "Assets/Scripts/Media/Tip.h"
#include "Assets/Scripts/Shared/Services.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "Engine/Core/Scene.h"
#include "Engine/Core/TypeRegistry.h"


namespace {
// The form in which a touched card joins the selection.
constexpr const char* kSelectingForm = "KaeloPelioRise";
// Touch effects draw above the card faces, each new one above the earlier ones.
constexpr int kFirstEffectOrder = 11;
constexpr double kNameDelay = 0.85;
// "Audio/move" follows a held touch this long before the name ends.
constexpr double kMoveBeforeNameEnds = 0.3;
constexpr float kShakeAmount = 0.05f;
constexpr float kShakeDuration = 0.05f;
}  // namespace

void Card::Awake() { animator = GetComponent<eng::Animator>(); }

void Card::TouchCard() {
  Wall* wall = Wall::instance.get();
  if (!wall || !wall->canTouch) return;
  services::PlaySound("Audio/touch");
  const int order = wall->cnt;
  wall->cnt = order + 1;
  SpawnTouchEffect(order + kFirstEffectOrder);
  if (CameraShake* shake = CameraShake::instance.get()) shake->Toshake(kShakeAmount, kShakeDuration);
  StartCoroutine(PlayName());
  if (services::FormKey() != kSelectingForm) return;
  wall->readyList.push_back(this);
  eng::ResourceStore* store = eng::Resources();
  charSprite = store ? store->LoadSprite("Image/Character/" + RosterKey()) : nullptr;
}

void Card::SpawnTouchEffect(int sortingOrder) {
  eng::Scene* own = scene();
  const eng::GameObject* effectTemplate = cardEffectPre.get();
  if (!own || !effectTemplate) return;
  eng::GameObject* clone = own->Instantiate(*effectTemplate, gameObject());
  const CardEffect* effect = clone ? clone->GetComponent<CardEffect>() : nullptr;
  eng::SpriteRenderer* picture = effect ? effect->spriteRenderer.get() : nullptr;
  if (!picture) return;
  const eng::SpriteRenderer* face = spriteRenderer.get();
  picture->SetSprite(face ? face->sprite() : nullptr);
  picture->SetSortingOrder(sortingOrder);
}

eng::Routine Card::PlayName() {
  co_await eng::Wait(kNameDelay);
  services::PlaySound("Audio/Name/" + RosterKey());
  const double nameLength = services::LastSoundLength();
  if (services::FormKey() == kSelectingForm) {
    co_await eng::Wait(nameLength - kMoveBeforeNameEnds);
    if (eng::Input::PointerHeld()) services::PlaySound("Audio/move");
    co_return;
  }
  eng::ResourceStore* store = eng::Resources();
  wordsClip = store ? store->LoadAudio("Audio/Word/" + RosterKey()) : nullptr;
  co_await eng::Wait(nameLength);
  SayWord();
}

// The word on the voice channel, with its subtitle for as long as it lasts.
void Card::SayWord() {
  const eng::AudioClipPtr word = wordsClip;
  Tip* tip = Tip::instance.get();
  if (!word || !tip) return;
  if (eng::AudioSource* voice = tip->audioSource.get()) voice->PlayOneShot(word, 1);
  tip->ShowTip(words, static_cast<float>(word->length));
}

std::string Card::RosterKey() const { return gameObject()->name(); }

RISEEYE_REGISTER(Card) {
  type.Field("cardEffectPre", &Card::cardEffectPre)
      .Field("spriteRenderer", &Card::spriteRenderer)
      .Field("animator", &Card::animator)
      .Field("chars", &Card::chars)
      .Field("lightColor", &Card::lightColor)
      .Field("eyeColor", &Card::eyeColor)
      .Field("words", &Card::words)
      .Field("wordsClip", &Card::wordsClip)
      .Field("charSprite", &Card::charSprite)
      .Field("noTrans", &Card::noTrans)
      .Field("noTransInSolo", &Card::noTransInSolo)
      .Field("haveVideo", &Card::haveVideo)
      .Operation("TouchCard", &Card::TouchCard);
}
