#pragma once
// The card wall: opens with a staggered entrance, takes a selection in the selecting form,
// closes into the ready state with partner figures and the waiting loop, runs the roll call.
#include <optional>
#include <string>
#include <vector>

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
  // The combination table (combinations) is declared by the wall's own code below.
};
