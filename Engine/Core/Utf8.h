#pragma once
// UTF-8 checks for text that comes from files or from the scene. Stored files must hold
// valid UTF-8 to be read back, and log lines and trace events are written as JSON, which
// cannot carry invalid bytes.
#include <string>
#include <string_view>

namespace eng {

// Strict: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// The text with every byte that is not part of a valid sequence, and every control byte
// (below 0x20, and 0x7F), written as "\xNN", for messages that name a path, key or word
// taken from outside.
std::string PrintableUtf8(std::string_view text);

}  // namespace eng
