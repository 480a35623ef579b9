/*
 * Reads basic field values from JSON, checking the kind before converting. A mismatch is reported
 * through the context and returned as false, which callers pass on to end the load.
 */
#include "Engine/Core/FieldCodec.h"

#include <cmath>

namespace eng {

bool LoadNumber(double& out, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_number()) {
    ctx.Error("expected a number");
    return false;
  }
  out = j.get<double>();
  if (!std::isfinite(out)) {
    ctx.Error("expected a finite number");
    return false;
  }
  return true;
}

bool LoadFloats(float* out, int count, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_array() || static_cast<int>(j.size()) != count) {
    ctx.Error("expected a list of " + std::to_string(count) + " numbers");
    return false;
  }
  for (int i = 0; i < count; ++i) {
    // The range check comes before the cast: 1e39 is a finite double but beyond float's largest
    // value, about 3.4e38, so it is refused. Elements before a bad one have already been written
    // to out.
    if (!j[i].is_number() || !NumberFits<float>(j[i].get<double>())) {
      ctx.Error("expected a list of " + std::to_string(count) + " numbers");
      return false;
    }
    out[i] = static_cast<float>(j[i].get<double>());
  }
  return true;
}

bool FieldCodec<bool>::Load(bool& out, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_boolean()) {
    ctx.Error("expected true or false");
    return false;
  }
  out = j.get<bool>();
  return true;
}

bool FieldCodec<std::string>::Load(std::string& out, const nlohmann::json& j, LoadContext& ctx) {
  if (!j.is_string()) {
    ctx.Error("expected text");
    return false;
  }
  out = j.get<std::string>();
  return true;
}

}  // namespace eng
