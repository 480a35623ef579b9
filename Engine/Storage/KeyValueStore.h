#pragma once
// The player preferences: integers and 32-bit floats under text keys, kept in one JSON file.
// A write is visible to reads at once; Save() writes the file at once (atomically). The store
// never saves on its own: the app calls Save() when it closes, and widgets that must not lose
// a change call it themselves.
//
// The file is read once, on Load() or on the first use before it, so that a change made
// before an explicit Load() can never make a later Save() drop what the file held. A damaged
// file is kept aside (KeepAside), reported with one warning, and the store starts empty:
// nothing of a damaged file is half-taken.
//
// Trace: `prefs` {"op": "set", "key": k, "value": v}, {"op": "delete", "key": k,
// "value": null}, {"op": "deleteAll", "key": null, "value": null} and, after each successful
// save, {"op": "save", "key": null, "value": null}.
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace eng {

class KeyValueStore {
 public:
  // Larger files are damaged: the store holds a handful of settings.
  static constexpr size_t kMaxFileBytes = 1 << 20;

  explicit KeyValueStore(std::filesystem::path file);
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  void Load();
  bool HasKey(std::string_view key) const;
  // Integers and floats are distinct kinds. A key of the other kind (a file edited by hand) is
  // converted when nothing is lost (1 read as 1.0, 2.0 as 2), with one warning for the key;
  // otherwise the fallback is read and a copy of the file is kept aside, since the next save
  // replaces the value.
  int GetInt(std::string_view key, int fallback = 0) const;
  float GetFloat(std::string_view key, float fallback = 0.0f) const;
  // A key that is not valid UTF-8, or a float that is not finite, cannot be stored in the
  // file: it is refused with a warning and the store is left as it was.
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Writes even when nothing changed, since the caller asked. False (error logged) on failure.
  bool Save();
  // Changed since the last load or successful save.
  bool dirty() const { return dirty_; }
  const std::filesystem::path& file() const { return file_; }

 private:
  using Value = std::variant<int, float>;
  using Values = std::map<std::string, Value, std::less<>>;

  void EnsureLoaded() const;
  template <typename T>
  T Get(std::string_view key, T fallback) const;
  const Value* Find(std::string_view key) const;
  void Set(std::string_view key, Value value);

  std::filesystem::path file_;
  // Loading is deferred to the first use, which may be a read.
  mutable Values values_;
  mutable bool loaded_ = false;
  // Keys whose value of the other kind was reported (until a new value is set).
  mutable std::set<std::string, std::less<>> reported_;
  mutable std::filesystem::path copyAside_;
  bool dirty_ = false;
};

}  // namespace eng
