#include "Assets/Scripts/Media/Tip.h"

#include <array>

#include "Assets/Scripts/Device/VessaRiseEye.h"
#include "Assets/Scripts/Media/SoundManager.h"
#include "Assets/Scripts/Wall/Wall.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"

// A line in the scene: {"audioClip": "Audio/Voices/main/1", "words": "..."}; both optional.
bool eng::FieldCodec<AudioContent>::Load(AudioContent& out, const nlohmann::json& j,
                                         LoadContext& ctx) {
  if (!j.is_object()) {
    ctx.Error("expected a voice line {\"audioClip\", \"words\"}");
    return false;
  }
  for (const auto& [key, value] : j.items()) {
    if (key != "audioClip" && key != "words") {
      ctx.Error("a voice line has no field " + key);
      return false;
    }
  }
  out = AudioContent{};
  if (j.contains("audioClip") &&
      !FieldCodec<AudioClipPtr>::Load(out.audioClip, j["audioClip"], ctx))
    return false;
  return !j.contains("words") || FieldCodec<std::string>::Load(out.words, j["words"], ctx);
}

nlohmann::json eng::FieldCodec<AudioContent>::Probe(const AudioContent& v) {
  return {{"audioClip", ProbeAsset(v.audioClip.get())}, {"words", v.words}};
}

namespace {
constexpr const char* kWaitingVoice = "Audio/Voices/dia";
constexpr double kChangedWordSeconds = 2;

// Which voice list, with its counter, a form key speaks from.
struct VoiceListRow {
  const char* formKey;
  std::vector<AudioContent> Tip::*list;
  int Tip::*counter;
};

const std::array<VoiceListRow, 11> kVoiceLists{{
    {"", &Tip::audioList, &Tip::MainCnt},
    {"Kaelo", &Tip::audioListKaelo, &Tip::KaeloCnt},
    {"Kaelored", &Tip::audioListKaelo, &Tip::KaeloCnt},
    {"Kaeloblue", &Tip::audioListKaelo, &Tip::KaeloCnt},
    {"Kaelou", &Tip::audioListKaelou, &Tip::KaelouCnt},
    {"KaeloPelioRise", &Tip::audioListKaeloc, &Tip::KaelocCnt},
    {"KaeloBeyond", &Tip::audioListKaelobeyond, &Tip::KaelobeyondCnt},
    {"Kaeloyx", &Tip::audioListKaeloyx, &Tip::KaeloyxCnt},
    {"Kaelosy", &Tip::audioListKaelosy, &Tip::KaelosyCnt},
    {"Kaelousy", &Tip::audioListKaelousy, &Tip::KaelousyCnt},
    {"Kaelousyy", &Tip::audioListKaelousyy, &Tip::KaelousyyCnt},
}};

const VoiceListRow* VoiceListFor(const std::string& formKey) {
  for (const VoiceListRow& row : kVoiceLists)
    if (formKey == row.formKey) return &row;
  return nullptr;
}
}  // namespace

void Tip::Awake() { instance = this; }

void Tip::PlayVoice() {
  // Only a line with a subtitle is cut off; one without words may go on under the next.
  if (isShow) StopSound();
  const VessaRiseEye* device = VessaRiseEye::instance.get();
  if (device && device->isWaiting) {
    if (SoundManager* sounds = SoundManager::instance.get()) sounds->PlaySound(kWaitingVoice, 1);
    return;
  }
  const Wall* wall = Wall::instance.get();
  if (wall && wall->canTouch) {
    PlayList(audioListWall, WallCnt);
    return;
  }
  // Without a device the app is in its first state, the empty form key.
  const VoiceListRow* row = VoiceListFor(device ? device->Trans : std::string());
  if (row) PlayList(this->*row->list, this->*row->counter);
}

void Tip::PlayList(std::vector<AudioContent>& audioContents, int& cnt) {
  if (audioContents.empty()) {
    eng::Log::Warning("[Tip] The voice list has no lines; nothing plays.", this);
    return;
  }
  // A counter set out of range in the scene starts the list over rather than read past it.
  if (cnt < 0 || cnt >= static_cast<int>(audioContents.size())) cnt = 0;
  const AudioContent& line = audioContents[static_cast<size_t>(cnt)];
  cnt = cnt + 1 < static_cast<int>(audioContents.size()) ? cnt + 1 : 0;
  if (!line.audioClip) {
    eng::Log::Warning("[Tip] A voice line has no clip; it is skipped.", this);
    curLength = 0;
    return;
  }
  if (eng::AudioSource* voice = audioSource.get()) voice->PlayOneShot(line.audioClip, 1);
  curLength = static_cast<float>(line.audioClip->length);
  if (!line.words.empty()) ShowTip(line.words, curLength);
}

void Tip::ShowTip(const std::string& word, float time) {
  CloseTip();
  CancelInvoke("CloseTip");
  SetCloseButtonShown(true);
  SetSubtitle(word);
  Invoke("CloseTip", time);
  isShow = true;
}

// A pending delayed close is left to run; it then finds nothing to close.
void Tip::CloseTip() {
  SetSubtitle("");
  isShow = false;
  SetCloseButtonShown(false);
}

void Tip::CloseSound() {
  StopSound();
  CloseTip();
}

void Tip::StopSound() {
  if (eng::AudioSource* voice = audioSource.get()) voice->Stop();
}

void Tip::ChangeWord(const std::string& word) {
  SetSubtitle(word);
  CancelInvoke("CloseTip");
  Invoke("CloseTip", kChangedWordSeconds);
}

void Tip::PlaySound(const std::string& path) {
  eng::ResourceStore* store = eng::Resources();
  const eng::AudioClipPtr clip = store ? store->LoadAudio(path) : nullptr;
  if (!clip) return;
  if (eng::AudioSource* voice = audioSource.get()) voice->PlayOneShot(clip, 1);
  curLength = static_cast<float>(clip->length);
}

void Tip::SetSubtitle(const std::string& text) {
  if (eng::TextMesh* subtitle = textMesh.get()) subtitle->SetText(text);
}

void Tip::SetCloseButtonShown(bool shown) {
  if (eng::GameObject* close = CloseButton.get()) close->SetActive(shown);
}

RISEEYE_REGISTER(Tip) {
  type.Instance(&Tip::instance)
      .Field("textMesh", &Tip::textMesh)
      .Field("isShow", &Tip::isShow)
      .Field("CloseButton", &Tip::CloseButton)
      .Field("audioSource", &Tip::audioSource)
      .Field("curLength", &Tip::curLength)
      .Field("audioList", &Tip::audioList)
      .Field("MainCnt", &Tip::MainCnt)
      .Field("audioListKaelo", &Tip::audioListKaelo)
      .Field("KaeloCnt", &Tip::KaeloCnt)
      .Field("audioListKaelou", &Tip::audioListKaelou)
      .Field("KaelouCnt", &Tip::KaelouCnt)
      .Field("audioListKaeloc", &Tip::audioListKaeloc)
      .Field("KaelocCnt", &Tip::KaelocCnt)
      .Field("audioListKaelobeyond", &Tip::audioListKaelobeyond)
      .Field("KaelobeyondCnt", &Tip::KaelobeyondCnt)
      .Field("audioListKaeloyx", &Tip::audioListKaeloyx)
      .Field("KaeloyxCnt", &Tip::KaeloyxCnt)
      .Field("audioListKaelosy", &Tip::audioListKaelosy)
      .Field("KaelosyCnt", &Tip::KaelosyCnt)
      .Field("audioListKaelousy", &Tip::audioListKaelousy)
      .Field("KaelousyCnt", &Tip::KaelousyCnt)
      .Field("audioListKaelousyy", &Tip::audioListKaelousyy)
      .Field("KaelousyyCnt", &Tip::KaelousyyCnt)
      .Field("audioListWall", &Tip::audioListWall)
      .Field("WallCnt", &Tip::WallCnt)
      .Operation("PlayVoice", &Tip::PlayVoice)
      .Operation("ShowTip", &Tip::ShowTip)
      .Operation("CloseTip", &Tip::CloseTip)
      .Operation("CloseSound", &Tip::CloseSound)
      .Operation("StopSound", &Tip::StopSound)
      .Operation("ChangeWord", &Tip::ChangeWord)
      .Operation("PlaySound", &Tip::PlaySound);
}
