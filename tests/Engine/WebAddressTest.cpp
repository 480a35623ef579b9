// Only web pages reach the system's opener.
#include "Engine/Core/WebAddress.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

TEST(WebAddressTest, OnlyHttpAndHttpsAddressesWithAHostAreWebPages) {
  const struct {
    const char* url;
    bool web;
  } cases[] = {
      {"https://example.com/a b;c", true},
      {"http://example.com", true},
      {"HTTPS://Example.com", true},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com", false},
      {"httpx://example.com", false},
      {" https://example.com\n", true},
      {" file:///etc/passwd", false},
      {"-https://example.com", false},
      {"example.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.url), c.web) << c.url;
}

}  // namespace
}  // namespace eng
