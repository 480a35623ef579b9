/*
 * Computes the wall's pose from two inputs: the authored pose, captured once, and the current
 * screen. LayOut first puts the authored pose back and then, on a wide screen, works out the scale
 * of one block and of two columns and applies the larger. OnEnable and Update both lead to it,
 * Update only when the screen differs from the last one used.
 */
#include "Assets/Scripts/Wall/WallLayout.h"

#include <algorithm>

#include "Engine/Core/Scene.h"
#include "Engine/Core/Transform.h"
#include "Engine/Core/TypeRegistry.h"

namespace {

// The extent of a row's cards around its own origin, x only: its cards' places, grown by
// half a cell each way.
struct Span {
  float left = 0, right = 0;
};

// Cards at -1.25, 0 and 1.25 with a cell 1.25 wide span -1.875 to 1.875. The first card replaces
// the initial 0, so a row lying to one side is not stretched to its origin. A row without cards
// counts as one cell wide.
Span SpanOf(const eng::GameObject& row, float cellWidth) {
  Span s;
  bool any = false;
  for (const auto& card : row.children()) {
    const float x = card->transform().localPosition().x;
    s.left = any ? std::min(s.left, x) : x;
    s.right = any ? std::max(s.right, x) : x;
    any = true;
  }
  s.left -= cellWidth / 2;
  s.right += cellWidth / 2;
  return s;
}

}  // namespace

void WallLayout::Awake() {
  // An empty row still gets an entry, so that indexes here match those in rows.
  authoredRows_.clear();
  for (const auto& row : rows)
    authoredRows_.push_back(row ? row->transform().localPosition() : eng::Vec3{});
  authoredPosition_ = transform().localPosition();
  authoredScale_ = transform().localScale();
  captured_ = true;
}

void WallLayout::OnEnable() {
  if (const eng::Scene* s = scene()) LayOut(s->screen());
}

void WallLayout::Update() {
  const eng::Scene* s = scene();
  if (s && (!laidOut_ || !(s->screen() == last_))) LayOut(s->screen());
}

void WallLayout::LayOut(const eng::ScreenInfo& screen) {
  // The capture must precede any placing, or positions already moved would be taken for the
  // authored ones.
  if (!captured_) Awake();
  // Recorded before the early returns, so that Update does not lay out again each frame on a
  // screen that keeps the authored pose.
  last_ = screen;
  laidOut_ = true;
  auto place = [&](size_t i, eng::Vec3 p) {
    if (i < rows.size() && rows[i]) rows[i]->transform().SetLocalPosition(p);
  };
  // Starting from the authored pose keeps scales and offsets from adding up over repeated calls,
  // and makes it the result of each early return below.
  for (size_t i = 0; i < authoredRows_.size(); ++i) place(i, authoredRows_[i]);
  transform().SetLocalPosition(authoredPosition_);
  transform().SetLocalScale(authoredScale_);
  if (screen.width <= screen.height || screen.height <= 0 || rows.empty()) return;

  // The free part of the screen in world units at the rest pose.
  const float unitsPerPixel = viewHeight / static_cast<float>(screen.height);
  // On a 2000 × 1000 screen without insets, a view height of 20 gives 0.02 units per pixel: 40
  // wide, and 20 - 1.9 - 3.6 = 14.5 high.
  const float width =
      (static_cast<float>(screen.width) - screen.safeArea.left - screen.safeArea.right) *
      unitsPerPixel;
  const float top = reservedTop + screen.safeArea.top * unitsPerPixel;
  const float bottom = reservedBottom + screen.safeArea.bottom * unitsPerPixel;
  const float height = viewHeight - top - bottom;
  if (width <= 0 || height <= 0) return;

  // One block as authored.
  Span block;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!rows[i]) continue;
    const Span s = SpanOf(*rows[i], cell.x);
    block.left = std::min(block.left, s.left + authoredRows_[i].x);
    block.right = std::max(block.right, s.right + authoredRows_[i].x);
  }
  const size_t count = rows.size();
  const float oneScale = std::min(width * fill / (block.right - block.left),
                                  height * fill / (cell.y * static_cast<float>(count)));
  // Two columns: each as wide as its widest row, side by side with the gap between.
  const size_t left = std::clamp<size_t>(static_cast<size_t>(std::max(leftRows, 1)), 1, count);
  // left lies between 1 and count, so the unsigned subtraction cannot wrap.
  const size_t tallest = std::max(left, count - left);
  float leftWidth = 0, rightWidth = 0;
  for (size_t i = 0; i < count; ++i) {
    if (!rows[i]) continue;
    const Span s = SpanOf(*rows[i], cell.x);
    (i < left ? leftWidth : rightWidth) = std::max(i < left ? leftWidth : rightWidth,
                                                   s.right - s.left);
  }
  const float twoWidth = leftWidth + columnGap + rightWidth;
  // With 14.5 free, seven rows in one block can scale to about 13.63 / 10.85 = 1.26, but four rows
  // to 13.63 / 6.2 = 2.20, if the width allows. With no row left for the right column the 0 rules
  // this layout out.
  const float twoScale = count > left ? std::min(width * fill / twoWidth,
                                                 height * fill / (cell.y * static_cast<float>(tallest)))
                                      : 0;
  float scale = oneScale;
  if (twoScale > oneScale) {
    scale = twoScale;
    for (size_t i = 0; i < count; ++i) {
      const bool onLeft = i < left;
      const size_t n = onLeft ? left : count - left;
      const size_t k = onLeft ? i : i - left;
      // Two columns 3.75 wide with a gap of 0.6 take 8.1, so their centres lie at -2.175 and
      // 2.175.
      const float x = onLeft ? -twoWidth / 2 + leftWidth / 2 : twoWidth / 2 - rightWidth / 2;
      // Four rows stand at 2.325, 0.775, -0.775 and -2.325, centred on the wall's origin.
      const float y = (static_cast<float>(n - 1) / 2 - static_cast<float>(k)) * cell.y;
      place(i, {x, y, authoredRows_[i].z});
    }
  }
  // Centred in the free height: lifted by half what the bottom takes more than the top.
  const eng::Vec3 at = authoredPosition_;
  // With 3.6 reserved below and 1.9 above, the wall rises by 0.85.
  transform().SetLocalPosition({at.x, at.y + (bottom - top) / 2, at.z});
  transform().SetLocalScale({authoredScale_.x * scale, authoredScale_.y * scale, authoredScale_.z});
}

RISEEYE_REGISTER(WallLayout) {
  type.Field("rows", &WallLayout::rows)
      .Field("leftRows", &WallLayout::leftRows)
      .Field("cell", &WallLayout::cell)
      .Field("columnGap", &WallLayout::columnGap)
      .Field("viewHeight", &WallLayout::viewHeight)
      .Field("reservedTop", &WallLayout::reservedTop)
      .Field("reservedBottom", &WallLayout::reservedBottom)
      .Field("fill", &WallLayout::fill);
}
