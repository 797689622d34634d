// Node and edge identifiers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/ids.hpp"

namespace tiravelon {
namespace {

TEST(Ids, NodeIdTemplates) {
  struct Case {
    std::string got;
    std::string_view want;
  };
  // endpoint_id drops "unit:" from the front of the unit's id, even when repeated, so
  // "unit:unit:x" gives "x". In "shop:unit:api" it is not at the front and stays. An id without
  // the prefix is used as it is.
  const Case cases[] = {
      {repo_id("shop"), "repo:shop"},
      {unit_id("shop", "."), "unit:shop:."},
      {unit_id("shop", "services/api"), "unit:shop:services/api"},
      {file_id("shop", "src/a.ts"), "file:shop:src/a.ts"},
      {package_id("npm", "@scope/lib"), "pkg:npm:@scope/lib"},
      {package_id("assembly", "System.Data"), "pkg:assembly:System.Data"},
      {resource_id("shop", "postgres:orders"), "resource:shop:postgres:orders"},
      {resource_id("*", "s3:bucket"), "resource:*:s3:bucket"},
      {topic_id("*", "orders.created"), "topic:*:orders.created"},
      {endpoint_id("unit:shop:api", "http", "GET /orders/{id}"), "endpoint:shop:api:http:GET /orders/{id}"},
      {endpoint_id("unit:shop:api", "grpc", "orders.Orders/Get"), "endpoint:shop:api:grpc:orders.Orders/Get"},
      {endpoint_id("api", "grpc", "orders.Orders/Get"), "endpoint:api:grpc:orders.Orders/Get"},
      {endpoint_id("unit:unit:x", "soap", "S/Op"), "endpoint:x:soap:S/Op"},
      {endpoint_id("shop:unit:api", "http", "GET /"), "endpoint:shop:unit:api:http:GET /"},
      // Parts are copied byte for byte: empty parts, colons and non-ASCII letters stay as given.
      {repo_id(""), "repo:"},
      {unit_id("", ""), "unit::"},
      {file_id("café", " Ä b.ts "), "file:café: Ä b.ts "},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// The id is the first 16 hex digits of the hash, 64 bits. The NUL after the edge type is hashed
// even without a qualifier: 13 + 1 + 13 + 1 + 5 + 1 = 34 bytes.
TEST(Ids, EdgeIdIsTheHashPrefixOfTheNulJoinedInputs) {
  // BLAKE3 of "unit:shop:web\0unit:shop:api\0calls\0" (34 bytes), computed independently.
  EXPECT_EQ(edge_id("unit:shop:web", "unit:shop:api", EdgeType::calls, std::nullopt), "c8dee6cbdb30cead");
  // BLAKE3 of "a\0b\0depends_on\0manifest.package-name@1".
  EXPECT_EQ(edge_id("a", "b", EdgeType::depends_on, "manifest.package-name@1"), "872fe3efabdd492b");
}

TEST(Ids, EdgeIdMatchesTheB3sumTool) {
  if (!std::filesystem::exists("/usr/bin/b3sum")) GTEST_SKIP() << "b3sum is not installed";
  // The NULs are added as single characters, because a literal containing them would be cut at the
  // first one when turned into a string.
  const std::string bytes =
      std::string("file:café:ü.ts") + '\0' + "pkg:npm:ça" + '\0' + "imports" + '\0' + "code.import@1";
  const auto path = std::filesystem::temp_directory_path() / "tiravelon_ids_test_input";
  { std::ofstream(path, std::ios::binary) << bytes; }
  // The output stream above is a temporary, closed at the end of its statement, so the bytes are
  // in the file before the tool reads it. --no-names leaves the file name out, and the output
  // starts with the hash.
  const std::string command = "/usr/bin/b3sum --no-names '" + path.string() + "'";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[128] = {};
  // Reads one byte less than the buffer holds. The 64 hex digits and a line break fit easily.
  const size_t n = fread(buf, 1, sizeof buf - 1, p);
  pclose(p);
  std::filesystem::remove(path);
  // If the tool fails, it prints too little and the test stops here, before the comparison.
  ASSERT_GE(n, 16u);
  EXPECT_EQ(edge_id("file:café:ü.ts", "pkg:npm:ça", EdgeType::imports, "code.import@1"), std::string(buf, 16));
}

TEST(Ids, EdgeIdInputsThatMatter) {
  const std::string base = edge_id("x", "y", EdgeType::calls, std::nullopt);
  EXPECT_EQ(edge_id("x", "y", EdgeType::calls, ""), base);  // absent and empty qualifier agree
  EXPECT_EQ(edge_id("x", "y", EdgeType::calls, std::nullopt), base);
  // The direction of an edge is part of its identity, so swapping the ends gives another id.
  EXPECT_NE(edge_id("y", "x", EdgeType::calls, std::nullopt), base);
  EXPECT_NE(edge_id("x", "y", EdgeType::uses, std::nullopt), base);
  EXPECT_NE(edge_id("x", "y", EdgeType::calls, "a@1"), edge_id("x", "y", EdgeType::calls, "b@1"));
  EXPECT_NE(edge_id("x", "y", EdgeType::calls, "a@1"), base);
  for (EdgeType t : EDGE_TYPES) {
    // Empty ends are accepted as well, and the id still has its full length in lower-case hex for
    // every edge type.
    const std::string id = edge_id("", "", t, std::nullopt);
    ASSERT_EQ(id.size(), 16u);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
  }
}

}  // namespace
}  // namespace tiravelon
