#pragma once
// JSON as text for everything the system writes or shows: trace lines, snapshots, the store
// file, messages, the page's views. A string in a value may hold bytes from outside (a
// script's argument, a file's name) that are not valid UTF-8, which the JSON library's own
// dump refuses by throwing; here each such byte becomes U+FFFD and the rest is kept.
#include <nlohmann/json.hpp>
#include <string>

namespace eng {

// `indent` as the library's: -1 for one line, N for N spaces a level.
std::string JsonText(const nlohmann::json& value, int indent = -1);

}  // namespace eng
