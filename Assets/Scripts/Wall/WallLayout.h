#pragma once
// Fits the card wall's rows to a phone on its side. The rows are authored for a portrait
// screen: one block, each row a line of cards, which on a wide screen would fill only the
// middle third of the height left between the control rows, its cards too small to read.
// On a screen wider than it is high the rows stand in two columns side by side instead (the
// first `leftRows` on the left, the rest on the right, each column centred), if that lets
// the wall grow more than the one block would, and the wall is scaled to fill the part of
// the screen the control rows leave, centred in it. On any other screen the authored layout
// stands. It is laid out again whenever the screen changes.
#include <vector>

#include "Engine/Core/Behaviour.h"
#include "Engine/Core/GameObject.h"
#include "Engine/Core/Math.h"
#include "Engine/Core/Ref.h"
#include "Engine/Core/Screen.h"

class WallLayout : public eng::BehaviourOf<WallLayout> {
 public:
  // The rows, top to bottom; each row's children are its cards.
  std::vector<eng::Ref<eng::GameObject>> rows;
  int leftRows = 4;
  // The place of one card in the grid, and the room between two columns (world units).
  eng::Vec2 cell{1.25f, 1.55f};
  float columnGap = 0.6f;
  // What the camera's rest pose shows of the height of a wide screen, and what the control
  // rows at its top and bottom take of it, in world units (96 canvas units make one); the
  // safe area's insets come on top of these. The wall's authored place is the screen's middle.
  float viewHeight = 20;
  float reservedTop = 1.9f, reservedBottom = 3.6f;
  // The share of the free width and height the wall may take (the fusion pose turns it).
  float fill = 0.94f;

  void Awake() override;
  void OnEnable() override;
  void Update() override;

  // Lays the rows out for `screen` now.
  void LayOut(const eng::ScreenInfo& screen);

 private:
  std::vector<eng::Vec3> authoredRows_;
  eng::Vec3 authoredPosition_, authoredScale_{1, 1, 1};
  bool captured_ = false;
  bool laidOut_ = false;
  eng::ScreenInfo last_;
};
