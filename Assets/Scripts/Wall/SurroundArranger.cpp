#include "Assets/Scripts/Wall/SurroundArranger.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"

namespace {
// Keeps the depth term finite for a piece right at the target (spacing 0).
constexpr float kNearestDistance = 0.01f;
}  // namespace

// Hands out slots in child order: full rows first, then the surplus two at a time to each
// row in turn; every row's slots grow outwards on each side.
class SurroundArranger::SlotCounter {
 public:
  SlotCounter(int perRow, int rows, bool startWithLeft)
      : perRow_(perRow), rows_(rows), startWithLeft_(startWithLeft),
        left_(static_cast<size_t>(rows), 0), right_(static_cast<size_t>(rows), 0) {}

  Slot Next(int index) {
    int row = 0;
    int k = 0;
    if (index < perRow_ * rows_) {
      row = index / perRow_;
      k = index - row * perRow_;
    } else {
      const int surplus = index - perRow_ * rows_;
      row = (surplus / 2) % rows_;
      k = surplus % 2;
    }
    const bool left = (k % 2 == 0) == startWithLeft_;
    const size_t r = static_cast<size_t>(row);
    return left ? Slot{row, -(++left_[r])} : Slot{row, ++right_[r]};
  }

 private:
  int perRow_;
  int rows_;
  bool startWithLeft_;
  std::vector<int> left_;
  std::vector<int> right_;
};

void SurroundArranger::Arrange(bool startWithLeft) {
  const eng::Transform* anchor = target.get();
  const eng::Transform* holder = container.get();
  if (!anchor || !holder) {
    eng::Log::Warning("[SurroundArranger] 请先指定 target 和 container。", this);
    return;
  }
  std::vector<eng::GameObject*> pieces;
  for (const auto& child : holder->gameObject()->children())
    if (child->IsAlive()) pieces.push_back(child.get());
  if (pieces.empty()) return;
  SlotCounter slots(std::max(itemsPerRow, 1), std::max(maxRows, 1), startWithLeft);
  const eng::Vec3 p = holder->InverseTransformPoint(anchor->position());
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Slot slot = slots.Next(static_cast<int>(i));
    const float x = spacing * static_cast<float>(slot.offset);
    const float distance = std::max(std::fabs(x), kNearestDistance);
    const float depth = zPerRow * static_cast<float>(slot.row) + zDistanceFactor / distance;
    pieces[i]->transform().SetLocalPosition(
        {p.x + x, p.y - rowSpacing * static_cast<float>(slot.row), p.z + depth});
  }
}

void SurroundArranger::Arrange() { Arrange(defaultStartWithLeft); }

RISEEYE_REGISTER(SurroundArranger) {
  type.Field("target", &SurroundArranger::target)
      .Field("container", &SurroundArranger::container)
      .Field("itemsPerRow", &SurroundArranger::itemsPerRow)
      .Field("maxRows", &SurroundArranger::maxRows)
      .Field("spacing", &SurroundArranger::spacing)
      .Field("rowSpacing", &SurroundArranger::rowSpacing)
      .Field("zPerRow", &SurroundArranger::zPerRow)
      .Field("zDistanceFactor", &SurroundArranger::zDistanceFactor)
      .Field("defaultStartWithLeft", &SurroundArranger::defaultStartWithLeft)
      .Operation("Arrange", static_cast<void (SurroundArranger::*)(bool)>(&SurroundArranger::Arrange))
      .Operation("Arrange", static_cast<void (SurroundArranger::*)()>(&SurroundArranger::Arrange));
}
