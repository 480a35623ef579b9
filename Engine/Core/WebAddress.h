#pragma once
// Which addresses the app may hand to the system's opener: web pages only. An address with
// any other scheme (file:, javascript:, a custom app's scheme, none at all) could open a
// local file or start another program, so it is refused wherever the app runs.
#include <string_view>

namespace eng {

// The address without the spaces around it (typed into a field, they are not part of it)
// when what is left is "http://" or "https://" (any letter case) followed by a host; empty
// otherwise. What is checked is what is opened.
std::string_view WebPageAddress(std::string_view url);

}  // namespace eng
