#pragma once
// Arguments of operations called by name: from scene wiring, clip events,
// delayed calls and scripts. Numbers are kept as doubles and narrowed to the
// parameter's type only after the parameter has checked that they fit; values
// of the richer field types (colours, vectors, lists, references) travel as
// JSON and are read by the parameter's field codec.
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>

namespace eng {

using Value = std::variant<std::monostate, bool, double, std::string, nlohmann::json>;

enum class ArgKind { None, Bool, Int, Float, String, Json };

// One parameter of an operation: its kind, and the check that a value fits the
// C++ type it is handed to (the type's range for numbers, the named members for
// an enumeration, the field codec for JSON).
struct ParamInfo {
  ArgKind kind = ArgKind::None;
  std::string typeText;  // what it takes, for messages: "a whole number from 0 to 12"
  std::function<bool(const Value&, std::string* why)> accepts;
};

const char* ArgKindName(ArgKind kind);
// Whether `value` can be passed for `param`; otherwise `why` (when given) says
// what it takes.
bool ValueFits(const Value& value, const ParamInfo& param, std::string* why = nullptr);
std::string ValueToString(const Value& value);

}  // namespace eng
