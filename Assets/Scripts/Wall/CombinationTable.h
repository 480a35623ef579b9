#pragma once
// The fixed table from a set of roster keys to a combination key. Rows keep the order in
// which they were inserted and are only ever walked from the first; the set comparer keeps
// out a second row whose key set equals one already there.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Assets/Scripts/Wall/HashSetComparer.h"
#include "Engine/Core/FieldCodec.h"

using RosterKeySet = HashSet<std::string>;

struct CombinationRow {
  RosterKeySet keys{element_equality::Ordinal()};
  std::string combination;
};

class CombinationTable {
 public:
  // The table of a {"rows": [{"keys": [...], "combination": "..."}]} document. A row that
  // cannot be read, or that repeats an earlier key set, is left out with one message naming
  // it; every other row stays.
  static CombinationTable FromJson(std::string_view text, std::string_view source);
  // The same from a data resource; a missing resource gives an empty table and a message.
  static CombinationTable FromResource(std::string_view path);

  // False, with the message in `problem`, when a row with an equal key set is there.
  bool Insert(RosterKeySet keys, std::string combination, std::string* problem);

  const std::vector<CombinationRow>& rows() const { return rows_; }
  size_t size() const { return rows_.size(); }
  // The combination of the first row whose key set `selection` equals as a set (by the
  // selection's own element equality), or null.
  const std::string* Find(const RosterKeySet& selection) const;

 private:
  bool ReadRow(const nlohmann::json& row, size_t number, std::string_view source);

  std::vector<CombinationRow> rows_;
  // Row indices by key-set hash: rows with equal sets hash alike.
  std::unordered_multimap<int32_t, size_t> byHash_;
};

// The table is content of the resources, never of the scene: a probe lists its rows.
template <>
struct eng::FieldCodec<const CombinationTable> {
  static bool Load(const CombinationTable&, const nlohmann::json&, LoadContext& ctx);
  static nlohmann::json Probe(const CombinationTable& table);
  static void Remap(const CombinationTable&, const RemapTable&) {}
};
