/*
 * Words argument kinds and values for messages, and puts a value to its parameter's own check.
 */
#include "Engine/Core/Value.h"

#include <sstream>

namespace eng {

const char* ArgKindName(ArgKind kind) {
  switch (kind) {
    case ArgKind::None: return "nothing";
    case ArgKind::Bool: return "true/false";
    case ArgKind::Int: return "a whole number";
    case ArgKind::Float: return "a number";
    case ArgKind::String: return "text";
    case ArgKind::Json: return "a JSON value";
  }
  return "?";
}

bool ValueFits(const Value& value, const ParamInfo& param, std::string* why) {
  std::string reason;
  // A parameter with no check accepts nothing; typeText is the reason whenever the check gave
  // none.
  if (param.accepts && param.accepts(value, &reason)) return true;
  if (why) *why = reason.empty() ? param.typeText : reason;
  return false;
}

std::string ValueToString(const Value& value) {
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "true" : "false";
  if (const double* d = std::get_if<double>(&value)) {
    std::ostringstream s;
    // Default stream precision keeps six significant digits: 1234567.0 becomes "1.23457e+06".
    s << *d;
    return s.str();
  }
  if (const std::string* s = std::get_if<std::string>(&value)) return *s;
  // Unlike a plain string above, a JSON string comes out in quotes.
  if (const nlohmann::json* j = std::get_if<nlohmann::json>(&value)) return j->dump();
  return "";
}

}  // namespace eng
