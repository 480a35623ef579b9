/*
 * Keeps non-ASCII characters unescaped, since the dump's ASCII flag is false.
 */
#include "Engine/Core/JsonText.h"

namespace eng {

std::string JsonText(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace eng
