/*
 * Holds the setting in memory for quick reading and writes it to the preferences when it is set.
 */
#include "Assets/Scripts/Settings/StoredSwitch.h"

#include "Engine/Core/Application.h"
#include "Engine/Storage/KeyValueStore.h"

void StoredSwitch::Restore(eng::Toggle* toggle, const std::string& key, bool whenUnset) {
  key_ = key;
  const eng::KeyValueStore* prefs = eng::Prefs();
  on_ = prefs && prefs->HasKey(key) ? prefs->GetInt(key) == 1 : whenUnset;
  if (toggle) toggle->SetIsOnWithoutNotify(on_);
}

void StoredSwitch::Set(bool on) {
  on_ = on;
  eng::KeyValueStore* prefs = eng::Prefs();
  // The value in memory has already changed, so it holds even when it cannot be stored.
  if (!prefs || key_.empty()) return;
  prefs->SetInt(key_, on ? 1 : 0);
  prefs->Save();
}
