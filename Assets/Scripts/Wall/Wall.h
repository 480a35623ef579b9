#pragma once
// The card wall: opens with a staggered entrance, takes a selection in the selecting form,
// closes into the ready state with partner figures and the waiting loop, runs the roll call.
#include <optional>
#include <string>
#include <vector>

#include "Assets/Scripts/Wall/CombinationTable.h"
#include "Engine/Anim/Animator.h"
#include "Engine/Core/Behaviour.h"

class Card;
class Character;
class SurroundArranger;

class Wall : public eng::BehaviourOf<Wall> {
 public:
  static inline eng::Ref<Wall> instance;

  std::vector<eng::Ref<Card>> cards1, cards2, cards3, cards4, cards5, cards6, cards7;
  std::vector<eng::Ref<Card>> cardsAll;
  eng::Ref<eng::GameObject> ani;
  eng::Ref<eng::Animator> animator;
  bool canTouch = false;
  std::vector<eng::Ref<Card>> readyList;
  std::vector<eng::Ref<Character>> charList;
  bool isReady = false;
  eng::Ref<SurroundArranger> partnerPos;
  eng::Ref<eng::GameObject> ty;
  eng::Ref<eng::GameObject> clean;
  int cnt = 0;

  void Awake() override;

  void ToOpen();
  void ToClose();
  void DisApp();
  void ToDisApp();
  void SetOrder(const std::string& names);
  void SetBright();
  eng::Routine OpenAnim(std::string trigger);
  eng::Routine OpenAnimList(std::vector<eng::Ref<Card>>* cards, std::string trigger);
  void SpawnChar();
  std::string CheckCombination() const;
  void BreakChar();
  void ClearAllChar();
  void DestroyAllChar();
  eng::Routine PlayAllName();

  // The combination key of the last closing; absent until the first one.
  std::optional<std::string> remix;
  // The combination table: the one value the wall receives when it is constructed, read
  // from the resources; it never changes afterwards.
  const CombinationTable combinations = CombinationTable::FromResource("Data/combinations");

 private:
  void SetFigureTriggers(const std::string& trigger);
  void ShowDeviceButton(bool shown);
  void StartWaitingLoop(const std::string& audioName, float times, float delay);
  void SpawnPartner(const Card& card, eng::GameObject* container);
  void PlayFinale();
};

// The combination key as a scene value: null while absent.
template <>
struct eng::FieldCodec<std::optional<std::string>> {
  static bool Load(std::optional<std::string>& out, const nlohmann::json& j, LoadContext& ctx) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    std::string text;
    if (!FieldCodec<std::string>::Load(text, j, ctx)) return false;
    out = std::move(text);
    return true;
  }
  static nlohmann::json Probe(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
  }
  static void Remap(std::optional<std::string>&, const RemapTable&) {}
};
