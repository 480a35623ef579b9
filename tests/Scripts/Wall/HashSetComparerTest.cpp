// Set equality and hashing of HashSetComparer, and the combination table built with it:
// insertion order, the refusal of a repeated key set, and rows that cannot be read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Assets/Scripts/Wall/CombinationTable.h"
#include "Assets/Scripts/Wall/HashSetComparer.h"
#include "Engine/Core/Log.h"
#include "Engine/Resources/Resources.h"

namespace {
using Comparer = HashSetComparer<std::string>;
using Set = HashSet<std::string>;

// Members that differ only in case stay apart, and a key given twice is held once.
Set Exact(std::initializer_list<const char*> keys) {
  Set s(element_equality::Ordinal());
  for (const char* k : keys) s.Add(k);
  return s;
}

// Stands for a player's selection in the lookups below; the set's own equality, not the comparer,
// is what makes case irrelevant.
Set IgnoringCase(std::initializer_list<const char*> keys) {
  Set s(element_equality::OrdinalIgnoreCase());
  for (const char* k : keys) s.Add(k);
  return s;
}

// Reduces the table to its combination names in row order, so one comparison checks both which
// rows were kept and where they stand.
std::vector<std::string> Combinations(const CombinationTable& table) {
  std::vector<std::string> out;
  for (const CombinationRow& row : table.rows()) out.push_back(row.combination);
  return out;
}
}  // namespace

// The comparison is not symmetric: the first set's equality decides what counts as the same
// member, so swapping x and y can change the answer when their equalities differ.
TEST(HashSetComparer, EqualsFollowsTheFirstSetsElementEquality) {
  struct Case {
    const char* what;
    Set x, y;
    bool equal;
  };
  // Comparing sizes is not enough when the equalities differ. {marid} ignoring case equals the
  // exact {marid, Marid}, with sizes 1 and 2. {marid, quill} does not equal that same set although
  // both sizes are 2, because quill finds no partner. Members have to be matched in both
  // directions.
  const Case cases[] = {
      {"same members, other order", Exact({"a", "b"}), Exact({"b", "a"}), true},
      {"letter case tells exact sets apart", Exact({"Ab"}), Exact({"ab"}), false},
      {"a proper subset", Exact({"a", "b"}), Exact({"a", "b", "c"}), false},
      {"a proper superset", Exact({"a", "b", "c"}), Exact({"a", "b"}), false},
      {"a selection ignores case", IgnoringCase({"marid", "quill"}), Exact({"Quill", "MARID"}), true},
      {"two exact keys stand for one member", IgnoringCase({"marid"}), Exact({"marid", "Marid"}), true},
      {"a member of x left unmatched", IgnoringCase({"marid", "quill"}), Exact({"marid", "Marid"}), false},
      {"a member of y that x lacks", IgnoringCase({"marid"}), Exact({"marid", "quill"}), false},
      {"an exact x does not ignore case", Exact({"Marid"}), IgnoringCase({"marid"}), false},
      {"empty x, other equality", IgnoringCase({}), Exact({"a"}), false},
      {"both empty, other equality", IgnoringCase({}), Exact({}), true},
  };
  for (const Case& c : cases) EXPECT_EQ(Comparer::Instance.Equals(&c.x, &c.y), c.equal) << c.what;

  const Set s = Exact({"a"});
  EXPECT_TRUE(Comparer::Instance.Equals(&s, &s));
  // Sets are passed by pointer, so null is a valid argument: it equals another null and no actual
  // set.
  EXPECT_TRUE(Comparer::Instance.Equals(nullptr, nullptr));
  EXPECT_FALSE(Comparer::Instance.Equals(&s, nullptr));
  EXPECT_FALSE(Comparer::Instance.Equals(nullptr, &s));
}

// The hash must not depend on the order of insertion. It also ignores case, so {Ab} and {ab} share
// a hash though they are unequal as exact sets; a shared hash only means that Equals has to
// decide.
TEST(HashSetComparer, HashIgnoresOrderAndCase) {
  const Set ab = Exact({"a", "b"}), ba = Exact({"b", "a"});
  EXPECT_EQ(Comparer::Instance.GetHashCode(&ab), Comparer::Instance.GetHashCode(&ba));
  const Set upper = Exact({"Ab"}), lower = Exact({"ab"});
  EXPECT_EQ(Comparer::Instance.GetHashCode(&upper), Comparer::Instance.GetHashCode(&lower));
  // Guards against a hash that meets the checks above merely by being constant.
  EXPECT_NE(Comparer::Instance.GetHashCode(&ab), Comparer::Instance.GetHashCode(&upper));

  // An exact set keeps "kaelo" and "KAELO" as two members with the same hash, and combining a
  // value with itself gives 0, as XOR does. A hash of 0 therefore does not prove that a set is
  // empty.
  const Set empty = Exact({}), cancelling = Exact({"kaelo", "KAELO"});
  EXPECT_EQ(Comparer::Instance.GetHashCode(&empty), 0);
  EXPECT_EQ(Comparer::Instance.GetHashCode(nullptr), 0);
  EXPECT_EQ(Comparer::Instance.GetHashCode(&cancelling), 0) << "members equal but for case cancel out";
}

// The comparer also has to work for elements that have no letter case; here the int sets are built
// with their default equality.
TEST(HashSetComparer, SetsOfOtherElementsUseTheirOwnHash) {
  HashSet<int> a, b;
  for (int v : {3, 5, 9}) a.Add(v);
  for (int v : {9, 3, 5}) b.Add(v);
  EXPECT_TRUE(HashSetComparer<int>::Instance.Equals(&a, &b));
  EXPECT_EQ(HashSetComparer<int>::Instance.GetHashCode(&a), HashSetComparer<int>::Instance.GetHashCode(&b));
  EXPECT_FALSE(a.Add(5)) << "a member is there once";
}

TEST(CombinationTableRows, KeepInsertionOrderAndFindOnlyEqualSets) {
  eng::LogCapture log;
  // The names are deliberately out of step with the positions, "Second" coming first, so a table
  // that sorted its rows would fail.
  const CombinationTable table = CombinationTable::FromJson(R"({"rows": [
    {"keys": ["b", "a"], "combination": "Second"},
    {"keys": ["a", "b", "c"], "combination": "Third"},
    {"keys": ["Marid", "Quill"], "combination": "Capital"},
    {"keys": ["z", "y"], "combination": "First"}
  ]})", "test");
  EXPECT_EQ(log.lines.size(), 0u);
  EXPECT_EQ(Combinations(table), (std::vector<std::string>{"Second", "Third", "Capital", "First"}));

  // The rows are stored with exact keys, while each selection ignores case. "marid, quill" finds
  // the row "Marid, Quill" because the selection's equality is the one applied. {a} is part of two
  // rows and {a, b, c, d} contains two, and neither may match.
  const std::pair<Set, const char*> lookups[] = {
      {IgnoringCase({"A", "B"}), "Second"},
      {IgnoringCase({"c", "b", "a"}), "Third"},
      {IgnoringCase({"marid", "quill"}), "Capital"},
      {IgnoringCase({"a"}), nullptr},
      {IgnoringCase({"a", "b", "c", "d"}), nullptr},
  };
  for (const auto& [selection, expected] : lookups) {
    // Find gives null when no row matches. Both sides are turned into optionals so that texts are
    // compared instead of addresses and a miss can be compared like a hit.
    const std::string* found = table.Find(selection);
    EXPECT_EQ(found ? std::optional<std::string>(*found) : std::nullopt,
              expected ? std::optional<std::string>(expected) : std::nullopt);
  }
}

// The fourth row's keys quill, marid, quill shrink to the two members quill and marid, which is
// the key set of row 1. The earlier row stays, the later one is dropped, and reading goes on to
// the fifth.
TEST(CombinationTableRows, ARepeatedKeySetIsRefusedNamingBothRows) {
  eng::LogCapture log;
  const CombinationTable table = CombinationTable::FromJson(R"({"rows": [
    {"keys": ["marid", "quill"], "combination": "MaridQuill"},
    {"keys": ["Marid", "Quill"], "combination": "CaseOnly"},
    {"keys": ["brant", "sorel"], "combination": "BrantSorel"},
    {"keys": ["quill", "marid", "quill"], "combination": "Again"},
    {"keys": ["tavren", "lisko"], "combination": "After"}
  ]})", "Data/combinations");
  EXPECT_EQ(Combinations(table), (std::vector<std::string>{"MaridQuill", "CaseOnly", "BrantSorel", "After"}))
      << "key sets compare exactly: a set differing only in case is another row";
  // Checked with ASSERT because the lines below index into the list.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, eng::LogLevel::Error);
  EXPECT_EQ(log.lines[0].message,
            "Combination table \"Data/combinations\": row 4 (\"Again\": quill, marid) has the same "
            "key set as row 1 (\"MaridQuill\": marid, quill); row 4 is left out.");

  // The same refusal one level down: Insert reports it by returning false and describing the
  // earlier row in problem, and leaves the table as it was.
  CombinationTable built;
  std::string problem;
  EXPECT_TRUE(built.Insert(Exact({"a", "b"}), "AB", &problem));
  EXPECT_FALSE(built.Insert(Exact({"b", "a"}), "BA", &problem));
  // Rows count from 1, and the keys appear in the order in which the stored row received them, not
  // the order of the refused set.
  EXPECT_EQ(problem, "row 1 (\"AB\": a, b)");
  EXPECT_EQ(built.size(), 1u);
}

// Rows 2 to 5 each break one need: keys that are no list, a key that is no text, no combination,
// and no object at all. Each costs one error and only its own row, so rows 1 and 6 survive.
TEST(CombinationTableRows, UnreadableInputLeavesOutOnlyWhatItSpoils) {
  eng::LogCapture log;
  const CombinationTable table = CombinationTable::FromJson(R"({"rows": [
    {"keys": ["a", "b"], "combination": "Kept"},
    {"keys": "a b", "combination": "KeysNotAList"},
    {"keys": ["a", 3], "combination": "KeyNotText"},
    {"keys": ["c", "d"]},
    "not a row",
    {"keys": ["e", "f"], "combination": "AlsoKept"}
  ]})", "t");
  EXPECT_EQ(Combinations(table), (std::vector<std::string>{"Kept", "AlsoKept"}));
  ASSERT_EQ(log.Count(eng::LogLevel::Error), 4);
  EXPECT_EQ(log.lines[0].message,
            "Combination table \"t\": row 2 is left out: it needs \"keys\" (a list of text) and "
            "\"combination\" (text).");

  // Three ways for the whole document to fail: it does not parse, its top level is no object, or
  // "rows" is no list. Each gives a single error and an empty table.
  for (const char* text : {"not json", "[]", R"({"rows": 5})"}) {
    // The capture is shared by the three texts, so it is emptied to let each be held to exactly
    // one line.
    log.lines.clear();
    EXPECT_EQ(CombinationTable::FromJson(text, "t").size(), 0u) << text;
    ASSERT_EQ(log.lines.size(), 1u) << text;
    EXPECT_EQ(log.lines[0].message,
              "Combination table \"t\" is not a {\"rows\": [...]} document: no selection forms a combination.");
  }
}

TEST(CombinationTableRows, AMissingResourceGivesAnEmptyTable) {
  eng::ResourceStore store;
  // Installs an empty store for everything that reads resources, so the lookup finds nothing under
  // this name.
  eng::SetResources(&store);
  eng::LogCapture log;
  EXPECT_EQ(CombinationTable::FromResource("Data/combinations").size(), 0u);
  // The store is a local variable, so the global pointer must be reset before it goes out of
  // scope. This stands ahead of the ASSERT, which would leave the test early on failure and skip
  // it.
  eng::SetResources(nullptr);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].message,
            "Combination table \"Data/combinations\" is missing: no selection forms a combination.");
}
