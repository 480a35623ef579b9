#pragma once
// An on/off setting kept in the preferences under a key and shown on a toggle, for settings
// that must hold from the app's start, before their toggle is first shown: the behaviour
// that owns it sits on an object shown from the start and restores it when created. Until the
// person sets it, it is `whenUnset` and nothing is stored.
#include <string>

#include "Engine/Core/Ref.h"
#include "Engine/UI/Controls.h"

class StoredSwitch {
 public:
  // Reads the stored value (1 on, anything else off) and shows it on `toggle` without
  // notice.
  void Restore(eng::Toggle* toggle, const std::string& key, bool whenUnset);
  // The person's choice: kept, and saved at once.
  void Set(bool on);
  bool on() const { return on_; }

 private:
  std::string key_;
  bool on_ = false;
};
