#pragma once
// The link button: opens the maker's web page in the system's browser.
#include <string>

#include "Engine/Core/Behaviour.h"

class OpenWebPage : public eng::BehaviourOf<OpenWebPage> {
 public:
  std::string url = "https://example.com/riseeye";

  void Open();
};
