/*
 * Climbs from the object to its root, stopping at the first OffRecord found.
 */
#include "Engine/Render/OffRecord.h"

#include "Engine/Core/GameObject.h"

namespace eng {

bool IsOffRecord(const GameObject* object) {
  for (const GameObject* at = object; at; at = at->parent()) {
    if (at->GetComponent<OffRecord>()) return true;
  }
  return false;
}

}  // namespace eng
