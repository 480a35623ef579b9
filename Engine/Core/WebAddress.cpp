/*
 * Trims a typed address and lets it through only as a web address, as a view into the caller's
 * characters, which must outlive it.
 */
#include "Engine/Core/WebAddress.h"

#include <cctype>

namespace eng {

namespace {
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so the prefix must be given in lower case.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

std::string_view WebPageAddress(std::string_view url) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!url.empty() && space(url.front())) url.remove_prefix(1);
  while (!url.empty() && space(url.back())) url.remove_suffix(1);
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!StartsWithNoCase(url, scheme)) continue;
    const std::string_view rest = url.substr(scheme.size());
    // A host must follow: not empty, not another slash.
    return !rest.empty() && rest.front() != '/' ? url : std::string_view();
  }
  return {};
}

}  // namespace eng
