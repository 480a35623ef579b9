#include "Assets/Scripts/Settings/OpenWebPage.h"

#include <array>
#include <string_view>

#include "Engine/Core/Application.h"
#include "Engine/Core/Log.h"
#include "Engine/Core/TypeRegistry.h"

namespace {

// Unicode white space as UTF-8, so that a link typed with wide or no-break spaces only
// reads as blank too.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    " ",            "\t",           "\n",           "\v",           "\f",
    "\r",           "\u0085",       "\u00A0",       "\u1680",       "\u2000",
    "\u2001",       "\u2002",       "\u2003",       "\u2004",       "\u2005",
    "\u2006",       "\u2007",       "\u2008",       "\u2009",       "\u200A",
    "\u2028",       "\u2029",       "\u202F",       "\u205F",       "\u3000"};

bool StartsWithWhiteSpace(std::string_view text, size_t* length) {
  for (std::string_view space : kWhiteSpace) {
    if (text.substr(0, space.size()) == space) {
      *length = space.size();
      return true;
    }
  }
  return false;
}

bool IsBlank(std::string_view text) {
  size_t length = 0;
  while (!text.empty() && StartsWithWhiteSpace(text, &length)) text.remove_prefix(length);
  return text.empty();
}

}  // namespace

void OpenWebPage::Open() {
  if (IsBlank(url)) {
    eng::Log::Warning("URL为空！", this);
    return;
  }
  eng::Application::OpenURL(url);
}

RISEEYE_REGISTER(OpenWebPage) {
  type.Field("url", &OpenWebPage::url).Operation("Open", &OpenWebPage::Open);
}
