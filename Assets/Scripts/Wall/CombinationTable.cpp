#include "Assets/Scripts/Wall/CombinationTable.h"

#include "Engine/Core/Log.h"
#include "Engine/Resources/Resources.h"

namespace {
using nlohmann::json;

// Rows are numbered from 1 in messages, as a person counts them in the file.
std::string Describe(const std::string& combination, const RosterKeySet& keys, size_t number) {
  std::string text = "row " + std::to_string(number) + " (\"" + combination + "\":";
  const char* separator = " ";
  for (const std::string& key : keys) {
    text += separator + key;
    separator = ", ";
  }
  return text + ")";
}

std::string Prefix(std::string_view source) {
  return "Combination table \"" + std::string(source) + "\"";
}

bool ReadKeys(const json& keys, RosterKeySet& out) {
  if (!keys.is_array()) return false;
  for (const json& key : keys) {
    if (!key.is_string()) return false;
    out.Add(key.get<std::string>());
  }
  return true;
}
}  // namespace

CombinationTable CombinationTable::FromJson(std::string_view text, std::string_view source) {
  CombinationTable table;
  const json doc = json::parse(text.begin(), text.end(), nullptr, false, true);
  if (doc.is_discarded() || !doc.is_object() || !doc.contains("rows") || !doc["rows"].is_array()) {
    eng::Log::Error(Prefix(source) +
                    " is not a {\"rows\": [...]} document: no selection forms a combination.");
    return table;
  }
  const json& rows = doc["rows"];
  for (size_t i = 0; i < rows.size(); ++i) table.ReadRow(rows[i], i + 1, source);
  return table;
}

CombinationTable CombinationTable::FromResource(std::string_view path) {
  eng::ResourceStore* store = eng::Resources();
  auto data = store ? store->LoadData(path) : nullptr;
  if (!data) {
    eng::Log::Error(Prefix(path) + " is missing: no selection forms a combination.");
    return {};
  }
  return FromJson(data->text, path);
}

bool CombinationTable::ReadRow(const json& row, size_t number, std::string_view source) {
  RosterKeySet keys{element_equality::Ordinal()};
  if (!row.is_object() || !row.contains("keys") || !ReadKeys(row["keys"], keys) ||
      !row.contains("combination") || !row["combination"].is_string()) {
    eng::Log::Error(Prefix(source) + ": row " + std::to_string(number) +
                    " is left out: it needs \"keys\" (a list of text) and \"combination\" (text).");
    return false;
  }
  std::string combination = row["combination"].get<std::string>();
  const std::string described = Describe(combination, keys, number);
  std::string problem;
  if (Insert(std::move(keys), std::move(combination), &problem)) return true;
  eng::Log::Error(Prefix(source) + ": " + described + " has the same key set as " + problem +
                  "; row " + std::to_string(number) + " is left out.");
  return false;
}

bool CombinationTable::Insert(RosterKeySet keys, std::string combination, std::string* problem) {
  const auto& comparer = HashSetComparer<std::string>::Instance;
  const int32_t hash = comparer.GetHashCode(&keys);
  const auto [first, last] = byHash_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const CombinationRow& existing = rows_[it->second];
    if (!comparer.Equals(&existing.keys, &keys)) continue;
    if (problem) *problem = Describe(existing.combination, existing.keys, it->second + 1);
    return false;
  }
  byHash_.emplace(hash, rows_.size());
  rows_.push_back({std::move(keys), std::move(combination)});
  return true;
}

const std::string* CombinationTable::Find(const RosterKeySet& selection) const {
  const auto& comparer = HashSetComparer<std::string>::Instance;
  for (const CombinationRow& row : rows_)
    if (comparer.Equals(&selection, &row.keys)) return &row.combination;
  return nullptr;
}

bool eng::FieldCodec<const CombinationTable>::Load(const CombinationTable&, const json&,
                                                   LoadContext& ctx) {
  ctx.Error("the combination table is read from the resource \"Data/combinations\", not from the scene");
  return false;
}

json eng::FieldCodec<const CombinationTable>::Probe(const CombinationTable& table) {
  json rows = json::array();
  for (const CombinationRow& row : table.rows()) {
    json keys = json::array();
    for (const std::string& key : row.keys) keys.push_back(key);
    rows.push_back({{"keys", std::move(keys)}, {"combination", row.combination}});
  }
  return rows;
}
