#pragma once
// Arguments of operations called by name: from scene wiring, clip events, delayed calls and
// scripts. Numbers are kept as doubles and narrowed to the parameter's type.
#include <string>
#include <variant>

namespace eng {

using Value = std::variant<std::monostate, bool, double, std::string>;

enum class ArgKind { None, Bool, Int, Float, String };

const char* ArgKindName(ArgKind kind);
// Whether `value` can be passed where `kind` is expected (an int needs a whole number).
bool ValueFits(const Value& value, ArgKind kind);
std::string ValueToString(const Value& value);

}  // namespace eng
