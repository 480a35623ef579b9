#pragma once
// Sets that carry their own element equality, and the comparer that tells whole sets apart:
// set equality (by the first set's element equality) and a hash that ignores element
// order and, for strings, letter case. The combination table is keyed by such sets.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

// How a set compares its members. Two sets have "the same element equality" when they were
// built with the same one of these objects.
template <class T>
struct ElementEquality {
  bool (*equals)(const T& a, const T& b);
  size_t (*hash)(const T& value);
};

namespace element_equality {
// Case-insensitive ordinal text: equal after mapping ASCII letters to upper case; every
// other byte (UTF-8 sequences included) must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
int32_t HashIgnoreCase(std::string_view text);

template <class T>
const ElementEquality<T>& Default() {
  static const ElementEquality<T> equality{
      [](const T& a, const T& b) { return a == b; },
      [](const T& v) { return std::hash<T>{}(v); }};
  return equality;
}

// Exact, case-sensitive text: the key sets of the combination table.
const ElementEquality<std::string>& Ordinal();
// Text that ignores letter case: a selection of cards.
const ElementEquality<std::string>& OrdinalIgnoreCase();
}  // namespace element_equality

// An unordered set of distinct members under its element equality; members also keep the
// order in which they were first added, so that messages and probes read the same on every
// run.
template <class T>
class HashSet {
 public:
  explicit HashSet(const ElementEquality<T>& equality = element_equality::Default<T>())
      : equality_(&equality), lookup_(0, Hasher{&equality}, Equal{&equality}) {}

  // False when an equal member is there already.
  bool Add(T value) {
    if (!lookup_.insert(value).second) return false;
    items_.push_back(std::move(value));
    return true;
  }
  bool Contains(const T& value) const { return lookup_.count(value) > 0; }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  auto begin() const { return items_.begin(); }
  auto end() const { return items_.end(); }
  const ElementEquality<T>& equality() const { return *equality_; }

 private:
  struct Hasher {
    const ElementEquality<T>* equality;
    size_t operator()(const T& v) const { return equality->hash(v); }
  };
  struct Equal {
    const ElementEquality<T>* equality;
    bool operator()(const T& a, const T& b) const { return equality->equals(a, b); }
  };

  const ElementEquality<T>* equality_;
  std::unordered_set<T, Hasher, Equal> lookup_;
  std::vector<T> items_;
};

template <class T>
class HashSetComparer {
 public:
  // The one shared comparer; the class has no other state.
  static const HashSetComparer Instance;

  // Null stands for an absent set.
  bool Equals(const HashSet<T>* x, const HashSet<T>* y) const {
    if (x == y) return true;
    if (!x || !y) return false;
    return SetEquals(*x, *y);
  }

  // Order-independent: the exclusive or of the members' hashes; strings hash ignoring case.
  int32_t GetHashCode(const HashSet<T>* obj) const {
    if (!obj) return 0;
    int32_t hash = 0;
    for (const T& e : *obj) hash ^= ElementHash(e);
    return hash;
  }

  // x equals y as a set, always by x's element equality.
  static bool SetEquals(const HashSet<T>& x, const HashSet<T>& y) {
    if (&x.equality() == &y.equality()) return x.size() == y.size() && AllIn(y, x);
    return MatchesEveryMember(x, y);
  }

  // For unordered containers keyed by sets.
  struct Hash {
    size_t operator()(const HashSet<T>& s) const {
      return static_cast<uint32_t>(Instance.GetHashCode(&s));
    }
  };
  struct Equal {
    bool operator()(const HashSet<T>& a, const HashSet<T>& b) const { return Instance.Equals(&a, &b); }
  };

 private:
  static bool AllIn(const HashSet<T>& members, const HashSet<T>& set) {
    for (const T& e : members)
      if (!set.Contains(e)) return false;
    return true;
  }

  // With different element equalities several members of y may stand for one member of x
  // (and y's own members need not be distinct under x's equality), so members of x are
  // counted as they are first matched.
  static bool MatchesEveryMember(const HashSet<T>& x, const HashSet<T>& y) {
    if (x.empty()) return y.empty();
    HashSet<T> matched(x.equality());
    for (const T& e : y) {
      if (!x.Contains(e)) return false;
      matched.Add(e);
    }
    return matched.size() == x.size();
  }

  static int32_t ElementHash(const T& e) {
    if constexpr (std::is_same_v<T, std::string>) {
      return element_equality::HashIgnoreCase(e);
    } else if constexpr (std::is_pointer_v<T>) {
      return e ? static_cast<int32_t>(std::hash<T>{}(e)) : 0;
    } else {
      return static_cast<int32_t>(std::hash<T>{}(e));
    }
  }
};

template <class T>
const HashSetComparer<T> HashSetComparer<T>::Instance{};
