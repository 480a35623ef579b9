#pragma once
// A URL opener that only remembers what it was asked to open.
#include <string>
#include <vector>

#include "Engine/Core/Application.h"

namespace eng::test {

class RecordingOpener : public UrlOpener {
 public:
  bool Open(const std::string& url) override {
    urls.push_back(url);
    return true;
  }
  std::vector<std::string> urls;
};

}  // namespace eng::test
