// Only web pages reach the system's opener.
#include "Engine/Core/WebAddress.h"

#include <gtest/gtest.h>

namespace eng {
namespace {

TEST(WebAddressTest, OnlyHttpAndHttpsAddressesWithAHostAreWebPages) {
  const struct {
    const char* url;
    const char* opened;  // empty: refused
  } cases[] = {
      {"https://example.com/a b;c", "https://example.com/a b;c"},
      {"http://example.com", "http://example.com"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"https://", ""},
      {"https:///etc/passwd", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"mailto:someone@example.com", ""},
      {"ftp://example.com", ""},
      {"httpx://example.com", ""},
      {" \thttps://example.com\r\n", "https://example.com"},
      {" file:///etc/passwd", ""},
      {"-https://example.com", ""},
      {"example.com", ""},
      {"  ", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WebPageAddress(c.url), c.opened) << c.url;
}

}  // namespace
}  // namespace eng
