#pragma once
// JSON helpers that never throw: parsing reports failure as an absent value, dumping replaces
// invalid UTF-8, and recipe parameters are read through Params, which collects every problem
// (wrong type, unknown key) so that a data author gets one clear message per mistake.
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace contentgen {

using json = nlohmann::json;

// Joins pieces of text. (Building messages as "literal" + std::string(...) trips a false
// -Wrestrict warning in GCC 12 at -O3.)
std::string Cat(std::initializer_list<std::string_view> parts);

// Parses text with comments allowed; nullopt when it is not JSON.
std::optional<json> ParseJson(std::string_view text);
// Compact, sorted-key text of a value; the canonical form that recipe hashes are taken of.
std::string Dump(const json& value);

// The member `key` of an object, or nullptr when value is not an object or lacks it.
const json* Member(const json& value, std::string_view key);

// Reads the parameters of one recipe or drawing step. Every read marks the key as known; a
// value of the wrong type is a problem, not a silent default.
class Params {
 public:
  // Keeps a reference to value: it must outlive the Params.
  Params(const json& value, std::string where, std::vector<std::string>& problems);
  Params(json&&, std::string, std::vector<std::string>&) = delete;

  bool Has(std::string_view key);
  double Num(std::string_view key, double fallback);
  int Int(std::string_view key, int fallback);
  bool Flag(std::string_view key, bool fallback);
  std::string Str(std::string_view key, std::string fallback);
  // Words to show or say: a string, or a number or flag written out (a field such as {n}
  // keeps its number type when it stands alone).
  std::string Text(std::string_view key, std::string fallback);
  // A list of numbers of exactly `count` entries (any count when count is 0).
  std::optional<std::vector<double>> Nums(std::string_view key, size_t count = 0);
  // The raw member, for nested structures; marks the key as known.
  const json* Raw(std::string_view key);
  // A string or a number, turned into a stable 64-bit seed.
  uint64_t Seed(std::string_view key, uint64_t fallback);

  void Problem(const std::string& message);
  // Reports every key that no read asked for (usually a misspelling).
  void CheckAllUsed();
  const std::string& Where() const { return where_; }
  bool Ok() const { return problems_.size() == problemsAtStart_; }
  std::vector<std::string>& Problems() { return problems_; }

 private:
  // The member when it is there and passes test; reports a problem when it fails it.
  const json* Typed(std::string_view key, bool (json::*test)() const noexcept,
                    std::string_view what);

  const json& value_;
  std::string where_;
  std::vector<std::string>& problems_;
  size_t problemsAtStart_;
  std::set<std::string, std::less<>> used_;
};

}  // namespace contentgen
