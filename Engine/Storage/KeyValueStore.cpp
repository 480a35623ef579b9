#include "Engine/Storage/KeyValueStore.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <type_traits>

#include "Engine/Core/JsonText.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/Trace.h"
#include "Engine/Core/Platform.h"
#include "Engine/Storage/AtomicFile.h"
#include "Engine/Storage/DataFolder.h"
#include "Engine/Core/Utf8.h"

namespace eng {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
constexpr int kFileVersion = 1;

// The double with the fewest digits that reads back as the same float ("0.7", not
// "0.699999988079071"), so the file and the trace stay readable; the reader narrows the
// double it parses, exactly as checked here. Nine digits always identify a float.
double JsonFloat(float value) {
  char text[32];
  for (int digits = 1; digits <= 9; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
    const double shortest = std::strtod(text, nullptr);
    if (static_cast<float>(shortest) == value) return shortest;
  }
  return value;
}

json ValueJson(const std::variant<int, float>& value) {
  if (const int* i = std::get_if<int>(&value)) return *i;
  return JsonFloat(std::get<float>(value));
}

// A stored value of the other kind, as the kind asked for when that loses nothing: an
// integer a float holds exactly, a float that is a whole number within int's range.
std::optional<float> Converted(int held, float) {
  const auto x = static_cast<float>(held);
  if (static_cast<double>(x) != static_cast<double>(held)) return std::nullopt;
  return x;
}
std::optional<int> Converted(float held, int) {
  if (std::trunc(held) != held || held < -2147483648.0f || held >= 2147483648.0f)
    return std::nullopt;
  return static_cast<int>(held);
}

void TracePrefs(const char* op, json key, json value) {
  Trace::Emit("prefs", {{"op", op}, {"key", std::move(key)}, {"value", std::move(value)}});
}

// {"int": n} with n a 32-bit integer, or {"float": x} with x a number in float range.
std::optional<std::variant<int, float>> ParseEntry(const json& entry) {
  if (!entry.is_object() || entry.size() != 1) return std::nullopt;
  const std::string& kind = entry.begin().key();
  const json& number = entry.begin().value();
  if (kind == "int" && number.is_number_integer()) {
    constexpr std::int64_t kLowest = std::numeric_limits<int>::min();
    constexpr std::int64_t kHighest = std::numeric_limits<int>::max();
    const bool fits = number.is_number_unsigned()
                          ? number.get<std::uint64_t>() <= static_cast<std::uint64_t>(kHighest)
                          : number.get<std::int64_t>() >= kLowest &&
                                number.get<std::int64_t>() <= kHighest;
    if (fits) return static_cast<int>(number.get<std::int64_t>());
    return std::nullopt;
  }
  if (kind == "float" && number.is_number()) {
    // Not a range check on the double: the file writes FLT_MAX as 3.4028235e+38, a little
    // above it, which still narrows to FLT_MAX. Beyond that narrowing gives infinity.
    static_assert(std::numeric_limits<float>::is_iec559);
    const float x = static_cast<float>(number.get<double>());
    if (std::isfinite(x)) return x;
  }
  return std::nullopt;
}

using StoredValues = std::map<std::string, std::variant<int, float>, std::less<>>;

std::optional<StoredValues> ParseFile(std::string_view text, std::string* whyNot) {
  const json root = json::parse(text, nullptr, false, true);
  if (root.is_discarded()) {
    *whyNot = "not JSON";
    return std::nullopt;
  }
  const auto version = root.is_object() ? root.find("version") : root.end();
  if (version == root.end() || *version != kFileVersion) {
    *whyNot = "not a version 1 preferences file";
    return std::nullopt;
  }
  const auto entries = root.find("values");
  if (entries == root.end() || !entries->is_object()) {
    *whyNot = "no \"values\" object";
    return std::nullopt;
  }
  StoredValues values;
  for (auto entry = entries->begin(); entry != entries->end(); ++entry) {
    auto value = ParseEntry(entry.value());
    if (!value) {
      *whyNot = "the value of \"" + entry.key() + "\" is neither {\"int\": n} nor {\"float\": x}";
      return std::nullopt;
    }
    values.emplace(entry.key(), *value);
  }
  return values;
}
}  // namespace

KeyValueStore::KeyValueStore(fs::path file) : file_(std::move(file)) {}

void KeyValueStore::Load() { EnsureLoaded(); }

void KeyValueStore::EnsureLoaded() const {
  if (loaded_) return;
  loaded_ = true;
  FileRead read = ReadFileCapped(file_, kMaxFileBytes);
  if (read.status == FileReadStatus::Missing) return;
  std::string whyNot = read.error;
  if (read.status == FileReadStatus::Ok) {
    std::optional<StoredValues> parsed = ParseFile(read.bytes, &whyNot);
    if (parsed) {
      values_ = std::move(*parsed);
      return;
    }
  }
  const fs::path aside = KeepAside(file_);
  Log::Warning("Preferences file " + DisplayPath(file_) + " is damaged (" + whyNot + "); " +
               (aside.empty() ? std::string("it could not be kept aside")
                              : "kept it as " + DisplayPath(aside)) +
               "; starting with defaults");
}

const KeyValueStore::Value* KeyValueStore::Find(std::string_view key) const {
  EnsureLoaded();
  const auto found = values_.find(key);
  return found == values_.end() ? nullptr : &found->second;
}

bool KeyValueStore::HasKey(std::string_view key) const { return Find(key) != nullptr; }

template <typename T>
T KeyValueStore::Get(std::string_view key, T fallback) const {
  const Value* value = Find(key);
  if (!value) return fallback;
  if (const T* held = std::get_if<T>(value)) return *held;
  using Other = std::conditional_t<std::is_same_v<T, int>, float, int>;
  const Other other = std::get<Other>(*value);
  const std::optional<T> converted = Converted(other, T{});
  const bool first = reported_.insert(std::string(key)).second;
  const char* kinds = std::is_same_v<T, int> ? "a float, not an integer" : "an integer, not a float";
  const std::string stored = "Preference \"" + PrintableUtf8(key) + "\" is stored as " + kinds +
                             " (" + JsonText(ValueJson(other)) + ")";
  if (converted) {
    if (first) Log::Warning(stored + "; read as " + JsonText(ValueJson(*converted)));
    return *converted;
  }
  if (first) {
    // The next save would replace what the user had: a copy of the file keeps it.
    // One copy holds every such value.
    std::error_code ec;
    if (copyAside_.empty() && fs::exists(file_, ec)) copyAside_ = KeepCopyAside(file_);
    Log::Warning(stored + "; " +
                 (copyAside_.empty() ? std::string()
                                     : "kept a copy of the file as " + DisplayPath(copyAside_) + "; ") +
                 "using " + JsonText(ValueJson(fallback)));
  }
  return fallback;
}

int KeyValueStore::GetInt(std::string_view key, int fallback) const { return Get(key, fallback); }

float KeyValueStore::GetFloat(std::string_view key, float fallback) const {
  return Get(key, fallback);
}

void KeyValueStore::SetInt(std::string_view key, int value) { Set(key, value); }

void KeyValueStore::SetFloat(std::string_view key, float value) {
  if (!std::isfinite(value)) {
    Log::Warning("Preference \"" + PrintableUtf8(key) +
                 "\" not set: a float that is not finite cannot be stored");
    return;
  }
  Set(key, value);
}

void KeyValueStore::Set(std::string_view key, Value value) {
  if (!IsValidUtf8(key)) {
    Log::Warning("Preference \"" + PrintableUtf8(key) + "\" not set: the key is not valid UTF-8");
    return;
  }
  EnsureLoaded();
  values_.insert_or_assign(std::string(key), value);
  if (const auto said = reported_.find(key); said != reported_.end()) reported_.erase(said);
  dirty_ = true;
  TracePrefs("set", std::string(key), ValueJson(value));
}

void KeyValueStore::DeleteKey(std::string_view key) {
  EnsureLoaded();
  const auto found = values_.find(key);
  if (found != values_.end()) {
    values_.erase(found);
    dirty_ = true;
  }
  TracePrefs("delete", PrintableUtf8(key), nullptr);
}

void KeyValueStore::DeleteAll() {
  EnsureLoaded();
  if (!values_.empty()) dirty_ = true;
  values_.clear();
  TracePrefs("deleteAll", nullptr, nullptr);
}

bool KeyValueStore::Save() {
  EnsureLoaded();
  json values = json::object();
  for (const auto& [key, value] : values_) {
    values[key] = json::object({{std::holds_alternative<int>(value) ? "int" : "float",
                                 ValueJson(value)}});
  }
  const json root = {{"version", kFileVersion}, {"values", std::move(values)}};
  // Keys are checked at Set and the parser only takes valid UTF-8, so the replacement never
  // happens; it only keeps dump() from ever throwing.
  const std::string text = JsonText(root, 2) + "\n";
  if (!WriteFileAtomically(file_, text)) return false;
  CurrentPlatform().FlushStorage();
  dirty_ = false;
  TracePrefs("save", nullptr, nullptr);
  return true;
}

}  // namespace eng
