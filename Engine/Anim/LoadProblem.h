#pragma once
// Where a controller went wrong, as "key: why"; the caller adds the file or controller name.
#include <string>

namespace eng {

class LoadProblem {
 public:
  explicit LoadProblem(std::string* out) : out_(out) {}
  // Always false, so that a check can `return Fail(...)`.
  bool Fail(const std::string& key, const std::string& why) const {
    if (out_) *out_ = key + ": " + why;
    return false;
  }

 private:
  std::string* out_;
};

}  // namespace eng
