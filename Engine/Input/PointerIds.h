#pragma once
// Which pointer a finger or the mouse is, as every back end numbers them. The mouse's left
// button is pointer 0, the primary pointer. The first finger down while nothing else is down
// is pointer 0 too; the fingers that join it take the lowest id free (1, 2, ...), and no
// finger takes 0 while the mouse button is held, so a finger never steals the mouse's press
// nor the first finger's.
#include <cstdint>
#include <map>

namespace eng {

class PointerIds {
 public:
  static constexpr int kMouse = 0;

  // The pointer of a finger already down; else, for a finger going down (`down`), the lowest
  // id free, kept until it lifts; -1 for a finger that went down before anyone listened.
  int Finger(int64_t finger, bool down);
  // The finger lifted: its id is free again.
  void Lift(int64_t finger) { fingers_.erase(finger); }
  bool Has(int64_t finger) const { return fingers_.count(finger) != 0; }

  void SetMouseDown(bool down) { mouseDown_ = down; }
  bool mouseDown() const { return mouseDown_; }
  bool anyFingerDown() const { return !fingers_.empty(); }
  // A finger or the mouse button is down.
  bool anyDown() const { return mouseDown_ || anyFingerDown(); }

 private:
  bool Taken(int id) const;

  std::map<int64_t, int> fingers_;  // finger to pointer id
  bool mouseDown_ = false;
};

}  // namespace eng
