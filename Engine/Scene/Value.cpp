#include "Engine/Scene/Value.h"

#include <cmath>
#include <sstream>

namespace eng {

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return "nothing";
    case ArgKind::Bool: return "true/false";
    case ArgKind::Int: return "a whole number";
    case ArgKind::Float: return "a number";
    case ArgKind::String: return "text";
  }
  return "?";
}

bool ValueFits(const Value& value, ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return std::holds_alternative<std::monostate>(value);
    case ArgKind::Bool: return std::holds_alternative<bool>(value);
    case ArgKind::Float: return std::holds_alternative<double>(value);
    case ArgKind::Int: {
      const double* d = std::get_if<double>(&value);
      return d && std::floor(*d) == *d && std::fabs(*d) <= 2147483647.0;
    }
    case ArgKind::String: return std::holds_alternative<std::string>(value);
  }
  return false;
}

std::string ValueToString(const Value& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const double* d = std::get_if<double>(&value)) {
    std::ostringstream s;
    s << *d;
    return s.str();
  }
  if (const std::string* s = std::get_if<std::string>(&value)) return *s;
  return "";
}

}  // namespace eng
