#include "Assets/Scripts/Wall/HashSetComparer.h"

namespace element_equality {

namespace {
// Only ASCII letters change: the invariant mapping every run and every compiler agree on.
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

// 32-bit FNV-1a of the upper-cased bytes: the same on every platform, so the hash of a set
// never depends on the standard library.
int32_t HashIgnoreCase(std::string_view text) {
  uint32_t hash = 2166136261u;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(AsciiUpper(c));
    hash *= 16777619u;
  }
  return static_cast<int32_t>(hash);
}

const ElementEquality<std::string>& Ordinal() { return Default<std::string>(); }

const ElementEquality<std::string>& OrdinalIgnoreCase() {
  static const ElementEquality<std::string> equality{
      [](const std::string& a, const std::string& b) { return EqualsIgnoreCase(a, b); },
      [](const std::string& v) { return static_cast<size_t>(static_cast<uint32_t>(HashIgnoreCase(v))); }};
  return equality;
}

}  // namespace element_equality
