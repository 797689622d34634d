// Credentials taken out of addresses.
#include "core/credentials.hpp"

#include <gtest/gtest.h>

namespace tiravelon {
namespace {

// Parameter names stay and only their values go. A secret word used as a value, as in "q=token",
// is left alone.
TEST(Credentials, UserinfoAndSecretParametersAreBlanked) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:pw@host/x?a=1", "https://host/x?a=1"},
      {"//admin:hunter2@host/x", "//host/x"},
      {"see https://u@a.example and ftp://p:q@b/c", "see https://a.example and ftp://b/c"},
      {"/api?token=abc&page=2", "/api?token=&page=2"},
      {"/x?api_key=1&X-Api-Key=2&sig=3&password=4&client_secret=5&X-Amz-Signature=6", "/x?api_key=&X-Api-Key=&sig=&password=&client_secret=&X-Amz-Signature="},
      {"/x;jsessionid=ABC?q=shoes#f", "/x;jsessionid=?q=shoes#f"},
      {"/search?q=token&page=2", "/search?q=token&page=2"},
      {"/a/b@c", "/a/b@c"},  // a path is no authority
      {"", ""},
  };
  for (auto [in, want] : cases) {
    EXPECT_EQ(without_credentials(in), want) << in;
    // A second pass must change nothing: "/api?token=&page=2" still has its token parameter, now
    // with an empty value.
    EXPECT_EQ(without_credentials(without_credentials(in)), want) << in;
  }
  // The narrower function removes the user part only, so the token's value remains.
  EXPECT_EQ(without_userinfo("https://user:pw@host/x?token=1"), "https://host/x?token=1");
}

}  // namespace
}  // namespace tiravelon
