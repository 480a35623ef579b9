// The authored card wall data (Assets/Data/roster.json, combinations.json): every figure of
// the table's intended structure is recomputed from the files, plus the three rows that
// other behaviours test by name and the roster's shape.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;
using KeySet = std::set<std::string>;

struct Row {
  std::vector<std::string> keys;
  std::string combination;
};

const char* const kMainHero = "kaelo";

json ReadJson(const std::string& relative) {
  std::ifstream in(std::string(RISEEYE_SOURCE_DIR) + "/Assets/Data/" + relative);
  if (!in) return json(json::value_t::discarded);
  return json::parse(in, nullptr, /*allow_exceptions=*/false);
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

bool IsLower(const std::string& key) { return !key.empty() && key == Lower(key); }

// "Marid", "Marid21": first letter upper case, the rest lower case.
bool IsCapitalised(const std::string& key) {
  return !key.empty() && std::isupper(static_cast<unsigned char>(key[0])) &&
         key.substr(1) == Lower(key.substr(1));
}

KeySet Folded(const Row& row) {
  KeySet out;
  for (const auto& key : row.keys) out.insert(Lower(key));
  return out;
}

// The rows of a combinations document, or nothing when it is not of the expected shape.
std::optional<std::vector<Row>> ParseRows(const json& doc) {
  if (!doc.is_object() || !doc.contains("rows") || !doc["rows"].is_array()) return std::nullopt;
  std::vector<Row> rows;
  for (const auto& item : doc["rows"]) {
    if (!item.is_object() || !item.contains("keys") || !item["keys"].is_array() ||
        !item.contains("combination") || !item["combination"].is_string())
      return std::nullopt;
    Row row{{}, item["combination"].get<std::string>()};
    for (const auto& key : item["keys"]) {
      if (!key.is_string()) return std::nullopt;
      row.keys.push_back(key.get<std::string>());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Row> LoadTable() {
  auto rows = ParseRows(ReadJson("combinations.json"));
  return rows ? *rows : std::vector<Row>{};
}

// The insert rule of the table: no two rows may have key sets equal ignoring case.
::testing::AssertionResult NoDuplicateKeySets(const std::vector<Row>& rows) {
  std::map<KeySet, std::size_t> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto [it, fresh] = seen.emplace(Folded(rows[i]), i);
    if (!fresh)
      return ::testing::AssertionFailure() << "rows " << it->second << " and " << i
                                           << " have equal key sets ignoring case";
  }
  return ::testing::AssertionSuccess();
}

// Every figure of the structure table, computed from the rows. The form counts are taken
// per row (43 + 34 + 5 = 82); the "Skill" + number and roster-key endings are counted per
// row as well, and the table is built so that per distinct key gives the same numbers.
std::map<std::string, long> ComputeFigures(const std::vector<Row>& rows) {
  std::map<std::string, long> f;
  f["rows"] = long(rows.size());

  const std::set<std::size_t> sizes = {2, 3, 4, 5, 6, 7, 8, 10, 11, 28};
  long listed = 0, otherSize = 0, repeatedKey = 0, lowerRows = 0, capRows = 0, mixedRows = 0,
       oddCaseKeys = 0, withMain = 0;
  KeySet exact, folded, asLower, asCapital;
  for (const auto& row : rows) {
    listed += long(row.keys.size());
    if (sizes.count(row.keys.size()))
      ++f["rows with " + std::to_string(row.keys.size()) + " keys"];
    else
      ++otherSize;
    const KeySet fold = Folded(row);
    if (fold.size() != row.keys.size()) ++repeatedKey;
    if (fold.count(kMainHero)) ++withMain;
    bool anyLower = false, anyCap = false;
    for (const auto& key : row.keys) {
      exact.insert(key);
      folded.insert(Lower(key));
      if (IsLower(key)) {
        anyLower = true;
        asLower.insert(key);
      } else if (IsCapitalised(key)) {
        anyCap = true;
        asCapital.insert(Lower(key));
      } else {
        ++oddCaseKeys;
      }
    }
    lowerRows += anyLower && !anyCap;
    capRows += anyCap && !anyLower;
    mixedRows += anyLower && anyCap;
  }
  for (std::size_t size : sizes) f.try_emplace("rows with " + std::to_string(size) + " keys", 0);
  f["rows with another number of keys"] = otherSize;
  f["keys listed"] = listed;
  f["distinct keys ignoring case"] = long(folded.size());
  f["distinct keys telling case apart"] = long(exact.size());
  f["rows holding a key twice ignoring case"] = repeatedKey;
  f["rows with every key lower case"] = lowerRows;
  f["rows with every key capitalised"] = capRows;
  f["rows mixing both cases"] = mixedRows;
  f["keys neither lower case nor capitalised"] = oddCaseKeys;
  KeySet both;
  std::set_intersection(asLower.begin(), asLower.end(), asCapital.begin(), asCapital.end(),
                        std::inserter(both, both.end()));
  f["roster keys standing in both cases"] = long(both.size());

  long subsetPairs = 0;
  for (const auto& a : rows)
    for (const auto& b : rows) {
      const KeySet fa = Folded(a), fb = Folded(b);
      subsetPairs += fa.size() < fb.size() && std::includes(fb.begin(), fb.end(), fa.begin(), fa.end());
    }
  f["subset pairs"] = subsetPairs;

  std::map<std::string, std::vector<std::size_t>> rowsOf;
  for (std::size_t i = 0; i < rows.size(); ++i) rowsOf[rows[i].combination].push_back(i);
  f["distinct combination keys"] = long(rowsOf.size());
  long onTwo = 0, onMore = 0, pairsPlusMain = 0;
  for (const auto& [name, at] : rowsOf) {
    if (at.size() > 2) ++onMore;
    if (at.size() != 2) continue;
    ++onTwo;
    KeySet first = Folded(rows[at[0]]), second = Folded(rows[at[1]]);
    if (!second.count(kMainHero) && first.erase(kMainHero) == 1 && first == second) ++pairsPlusMain;
  }
  f["combination keys on two rows"] = onTwo;
  f["combination keys on more than two rows"] = onMore;
  f["pairs whose first row is the second plus kaelo"] = pairsPlusMain;
  f["rows holding kaelo"] = withMain;

  const std::regex skill("Skill([0-9]+)$");
  const std::regex fileName("[A-Za-z0-9]+");
  const std::set<std::string> skillNumbers = {"1", "2", "6", "9", "11"};
  long capital = 0, lower = 0, digit = 0, skillOk = 0, skillOther = 0, rosterEnd = 0, badName = 0;
  for (const auto& row : rows) {
    const std::string& name = row.combination;
    if (!std::regex_match(name, fileName) || name == "0") ++badName;
    if (name.empty()) continue;
    const unsigned char c0 = static_cast<unsigned char>(name[0]);
    capital += bool(std::isupper(c0));
    lower += bool(std::islower(c0));
    digit += bool(std::isdigit(c0));
    std::smatch m;
    if (std::regex_search(name, m, skill)) ++(skillNumbers.count(m[1].str()) ? skillOk : skillOther);
    const std::string low = Lower(name);
    rosterEnd += std::any_of(folded.begin(), folded.end(), [&](const std::string& key) {
      return low.size() >= key.size() && low.compare(low.size() - key.size(), key.size(), key) == 0;
    });
  }
  f["combination keys beginning with a capital"] = capital;
  f["combination keys beginning with a lower-case letter"] = lower;
  f["combination keys beginning with a digit"] = digit;
  f["combination keys ending in Skill 1, 2, 6, 9 or 11"] = skillOk;
  f["combination keys ending in Skill and another number"] = skillOther;
  f["combination keys ending in a roster key"] = rosterEnd;
  f["combination keys not valid as file names"] = badName;
  return f;
}

TEST(CombinationTable, ParsesAsRows) {
  const json doc = ReadJson("combinations.json");
  ASSERT_FALSE(doc.is_discarded()) << "combinations.json is missing or not JSON";
  ASSERT_TRUE(ParseRows(doc).has_value()) << "combinations.json is not {\"rows\": [{keys, combination}]}";
}

TEST(CombinationTable, MatchesTheStructureTable) {
  const std::vector<std::pair<std::string, long>> expected = {
      {"rows", 82},
      {"rows with 2 keys", 50},
      {"rows with 3 keys", 15},
      {"rows with 4 keys", 5},
      {"rows with 5 keys", 3},
      {"rows with 6 keys", 1},
      {"rows with 7 keys", 2},
      {"rows with 8 keys", 3},
      {"rows with 10 keys", 1},
      {"rows with 11 keys", 1},
      {"rows with 28 keys", 1},
      {"rows with another number of keys", 0},
      {"keys listed", 273},
      {"distinct keys ignoring case", 58},
      {"distinct keys telling case apart", 87},
      {"rows holding a key twice ignoring case", 0},
      {"rows with every key lower case", 51},
      {"rows with every key capitalised", 18},
      {"rows mixing both cases", 13},
      {"keys neither lower case nor capitalised", 0},
      {"roster keys standing in both cases", 29},
      {"subset pairs", 126},
      {"distinct combination keys", 78},
      {"combination keys on two rows", 4},
      {"combination keys on more than two rows", 0},
      {"pairs whose first row is the second plus kaelo", 4},
      {"rows holding kaelo", 11},
      {"combination keys beginning with a capital", 43},
      {"combination keys beginning with a lower-case letter", 34},
      {"combination keys beginning with a digit", 5},
      {"combination keys ending in Skill 1, 2, 6, 9 or 11", 14},
      {"combination keys ending in Skill and another number", 0},
      {"combination keys ending in a roster key", 3},
      {"combination keys not valid as file names", 0},
  };
  const auto computed = ComputeFigures(LoadTable());
  for (const auto& [figure, value] : expected) {
    const auto it = computed.find(figure);
    ASSERT_NE(it, computed.end()) << "figure not computed: " << figure;
    EXPECT_EQ(it->second, value) << "figure: " << figure;
  }
  EXPECT_EQ(computed.size(), expected.size()) << "a computed figure has no expected value";
}

TEST(CombinationTable, HoldsTheRowsOtherPartsTestByName) {
  const std::vector<Row> rows = LoadTable();
  const std::vector<std::pair<KeySet, std::string>> named = {
      {{"brant", "sorel", "marid"}, "MaridBrantSorel"},
      {{"marid", "marid21", "quill"}, "Marid21Quill"},
      {{"marid", "quill"}, "MaridQuill"},
  };
  for (const auto& entry : named) {  // no structured binding: Clang 14 cannot capture one
    const bool found = std::any_of(rows.begin(), rows.end(), [&](const Row& row) {
      return KeySet(row.keys.begin(), row.keys.end()) == entry.first &&
             row.keys.size() == entry.first.size() && row.combination == entry.second;
    });
    EXPECT_TRUE(found) << entry.second;
  }
}

TEST(CombinationTable, DuplicateCheckerRejectsSetsEqualIgnoringCase) {
  const auto fixture = ParseRows(json::parse(R"({"rows": [
      {"keys": ["marid", "quill"], "combination": "MaridQuill"},
      {"keys": ["brant", "sorel"], "combination": "BrantSorelTide"},
      {"keys": ["Quill", "marid"], "combination": "quillMaridEcho"}]})"));
  ASSERT_TRUE(fixture.has_value());
  EXPECT_FALSE(NoDuplicateKeySets(*fixture));
  EXPECT_TRUE(NoDuplicateKeySets({fixture->begin(), fixture->begin() + 2}));
  const std::vector<Row> table = LoadTable();
  ASSERT_FALSE(table.empty());
  EXPECT_TRUE(NoDuplicateKeySets(table));
}

TEST(Roster, HasSevenGroupsOfTheTableKeys) {
  const json doc = ReadJson("roster.json");
  ASSERT_FALSE(doc.is_discarded()) << "roster.json is missing or not JSON";
  ASSERT_TRUE(doc.is_object() && doc.contains("groups") && doc["groups"].is_array());
  EXPECT_EQ(doc["groups"].size(), 7u);

  // CharColor members.
  const std::set<std::string> colours = {"blue", "purple", "red",  "yellow",  "white", "green", "orange",
                                         "none", "gray",   "qing", "dyellow", "dgray", "gold"};
  std::vector<std::string> keys;
  for (const auto& group : doc["groups"]) {
    ASSERT_TRUE(group.is_array() && !group.empty());
    for (const auto& card : group) {
      ASSERT_TRUE(card.is_object() && card.contains("key") && card["key"].is_string()) << card.dump();
      const std::string key = card["key"].get<std::string>();
      keys.push_back(key);
      EXPECT_TRUE(IsLower(key)) << key;
      for (const char* field : {"lightColor", "eyeColor"})
        EXPECT_TRUE(card.contains(field) && card[field].is_string() &&
                    colours.count(card[field].get<std::string>()))
            << key << ": " << field;
      EXPECT_TRUE(card.contains("words") && card["words"].is_string()) << key;
      for (const char* flag : {"noTrans", "noTransInSolo", "haveVideo"})
        EXPECT_TRUE(card.contains(flag) && card[flag].is_boolean()) << key << ": " << flag;
    }
  }
  const KeySet roster(keys.begin(), keys.end());
  EXPECT_EQ(keys.size(), 58u);
  EXPECT_EQ(roster.size(), keys.size()) << "a roster key stands twice";
  EXPECT_TRUE(roster.count(kMainHero));

  KeySet tableKeys;
  for (const auto& row : LoadTable()) tableKeys.merge(Folded(row));
  EXPECT_EQ(roster, tableKeys);
}

}  // namespace
