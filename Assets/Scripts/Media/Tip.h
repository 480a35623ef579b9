#pragma once
// The voice-line service: plays the next line of the list the situation calls for on the
// voice channel and shows its words as a subtitle for as long as the line lasts.
#include <string>
#include <vector>

#include "Engine/Audio/AudioSource.h"
#include "Engine/Core/Behaviour.h"
#include "Engine/Resources/AssetCodec.h"
#include "Engine/UI/Graphics.h"

// One voice line.
struct AudioContent {
  eng::AudioClipPtr audioClip;
  std::string words;
};

template <>
struct eng::FieldCodec<AudioContent> {
  static bool Load(AudioContent& out, const nlohmann::json& j, LoadContext& ctx);
  static nlohmann::json Probe(const AudioContent& v);
  static void Remap(AudioContent&, const RemapTable&) {}
};

class Tip : public eng::BehaviourOf<Tip> {
 public:
  static inline eng::Ref<Tip> instance;

  eng::Ref<eng::TextMesh> textMesh;
  bool isShow = false;
  eng::Ref<eng::GameObject> CloseButton;
  eng::Ref<eng::AudioSource> audioSource;  // the voice channel
  float curLength = 0;
  std::vector<AudioContent> audioList, audioListKaelo, audioListKaelou, audioListKaeloc,
      audioListKaelobeyond, audioListKaeloyx, audioListKaelosy, audioListKaelousy,
      audioListKaelousyy, audioListWall;
  int MainCnt = 0, KaeloCnt = 0, KaelouCnt = 0, KaelocCnt = 0, KaelobeyondCnt = 0, KaeloyxCnt = 0,
      KaelosyCnt = 0, KaelousyCnt = 0, KaelousyyCnt = 0, WallCnt = 0;

  void Awake() override;

  void PlayVoice();
  void PlayList(std::vector<AudioContent>& audioContents, int& cnt);
  void ShowTip(const std::string& word, float time);
  void CloseTip();
  void CloseSound();
  void StopSound();
  void ChangeWord(const std::string& word);
  void PlaySound(const std::string& path);

 private:
  void SetSubtitle(const std::string& text);
  void SetCloseButtonShown(bool shown);
};
