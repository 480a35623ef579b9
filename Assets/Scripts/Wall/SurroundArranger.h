#pragma once
// Lays out every child of a container in rows on both sides of a target, alternating left
// and right and growing outwards; rows further down move in depth, and pieces near the
// target move in depth more than pieces far from it.
#include "Engine/Core/Behaviour.h"
#include "Engine/Core/Transform.h"

class SurroundArranger : public eng::BehaviourOf<SurroundArranger> {
 public:
  // The editor texts of each setting stand above it: there is no scene editor yet to
  // show them.

  // 引用 — 目标物体，排列以此为参照
  eng::Ref<eng::Transform> target;
  // 存放待排列物体的空物体，其所有子物体都会参与排列
  eng::Ref<eng::Transform> container;
  // 排列参数 — 每行最多放置的数量 n
  int itemsPerRow = 4;
  // 最大行数
  int maxRows = 3;
  // 同一行内物体之间的水平间距（X 轴）
  float spacing = 0.5f;
  // 行与行之间的间距（Y 轴，每多一行向下偏移该值）
  float rowSpacing = 0.5f;
  // 每行 Z 轴的基础偏移系数（默认 -0.5）
  float zPerRow = -0.5f;
  // 距离修正系数（默认 -0.01），实际公式为 z += zDistanceFactor / 到目标的距离
  float zDistanceFactor = -0.01f;
  // 排列方向 — 默认是否从左侧开始（供右键菜单、参数变化自动排列时使用）
  bool defaultStartWithLeft = true;

  // Places every child of `container`; `startWithLeft` puts the first piece of each row on
  // the left of the target.
  void Arrange(bool startWithLeft);
  // 排列物体: the same with `defaultStartWithLeft`.
  void Arrange();

 private:
  struct Slot {
    int row;
    int offset;  // −1, −2, … on the left of the target, 1, 2, … on its right
  };
  class SlotCounter;
};
