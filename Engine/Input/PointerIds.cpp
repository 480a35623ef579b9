/*
 * Hands each finger the lowest free pointer id, counting the held mouse as 0: with 0 and 2 taken,
 * the next finger gets 1.
 */
#include "Engine/Input/PointerIds.h"

namespace eng {

bool PointerIds::Taken(int id) const {
  if (id == kMouse && mouseDown_) return true;
  for (const auto& [finger, pointer] : fingers_) {
    if (pointer == id) return true;
  }
  return false;
}

int PointerIds::Finger(int64_t finger, bool down) {
  if (const auto found = fingers_.find(finger); found != fingers_.end()) return found->second;
  if (!down) return -1;
  int id = 0;
  while (Taken(id)) ++id;
  fingers_[finger] = id;
  return id;
}

}  // namespace eng
