#pragma once
// Which addresses the app may hand to the system's opener: web pages only. An address with
// any other scheme (file:, javascript:, a custom app's scheme, none at all) could open a
// local file or start another program, so it is refused wherever the app runs.
#include <string_view>

namespace eng {

// "http://" or "https://" (any letter case) followed by a host, with nothing but spaces
// around it; nothing else.
bool IsWebAddress(std::string_view url);

}  // namespace eng
