// The graph index: display names, the unit of a node and the test verdict.
#include "report/insight/index.hpp"

#include <gtest/gtest.h>

#include "builder.hpp"

namespace tiravelon::insight {
namespace {

using testing::Map;

// Units called api in different repositories are told apart by the repository. Once shop holds two
// of them, that no longer separates those two, so both take their path, while the one in billing
// keeps "api (billing)".
TEST(IxName, SharedBaseNamesAreQualifiedByRepositoryThenByPath) {
  Map m;
  m.unit("api", {{"path", "api"}}, "api", "shop").unit("api", {{"path", "api"}}, "api", "billing");
  {
    const Ix ix(m.g.nodes);
    EXPECT_EQ(ix.name("unit:shop:api"), "api (shop)");
    EXPECT_EQ(ix.name("unit:billing:api"), "api (billing)");
  }
  // The base name of "acme/api" is the last segment of its path, "api", which brings the count to
  // 3. The index is built anew to take in the added unit.
  m.unit("services/api", {{"path", "services/api"}}, "acme/api", "shop");
  const Ix ix(m.g.nodes);
  EXPECT_EQ(ix.base_counts.at("api"), 3u);
  EXPECT_EQ(ix.name("unit:shop:api"), "api (api)");
  EXPECT_EQ(ix.name("unit:shop:services/api"), "api (services/api)");
  EXPECT_EQ(ix.name("unit:billing:api"), "api (billing)");
}

// A name with a slash gives way to the last segment of the path: "apps/web" gives "web", and
// "apps/" an empty name. With the path "." or none, the full name stays. For endpoints only the
// leading "*" becomes "ANY", and the protocol is matched in lower case, so "GRPC" gets no prefix.
TEST(IxName, BaseNamesByNodeType) {
  Map m;
  m.unit("orders", {}, "com.acme:orders")
      .unit("web", {{"path", "apps/web"}}, "acme/web")
      .unit("root", {{"path", "."}}, "acme/root")
      .unit("bare", {}, "acme/bare")
      .unit("slash", {{"path", "apps/"}}, "acme/slash")
      .unit("cart", {}, "cart")
      .file("cart", "cart/cart", {})
      .endpoint("cart", "* /x", "http")
      .endpoint("cart", "* /x * y", "http")
      .endpoint("cart", "Orders", "grpc")
      .endpoint("cart", "Pay", "soap")
      .endpoint("cart", "* /z", "GRPC");
  const Ix ix(m.g.nodes);
  // The last four ids have no node in the map. Their name is what follows the second colon, even
  // if empty, or the whole id when there are fewer than two colons.
  const std::pair<std::string, std::string> cases[] = {
      {"unit:r:orders", "orders"},
      {"unit:r:web", "web"},
      {"unit:r:root", "acme/root"},
      {"unit:r:bare", "acme/bare"},
      {"unit:r:slash", ""},
      {"unit:r:cart", "cart"},  // a file of the same name does not make it shared
      {"endpoint:r:cart:* /x", "ANY /x"},
      {"endpoint:r:cart:* /x * y", "ANY /x * y"},
      {"endpoint:r:cart:Orders", "gRPC Orders"},
      {"endpoint:r:cart:Pay", "SOAP Pay"},
      {"endpoint:r:cart:* /z", "ANY /z"},
      {"endpoint:x:GET /a", "GET /a"},
      {"a:b:c:d", "c:d"},
      {"unit:x", "unit:x"},
      {"file:r:", ""},
  };
  for (const auto& [id, want] : cases) EXPECT_EQ(ix.name(id), want) << id;
}

// A file has a unit only if its parent is one, so README.md under the repository stays out of
// `unit_of_file`. An endpoint needs a parent that exists in the map. A resource has no unit even
// when its parent is one.
TEST(IxUnitOf, UnitsFilesAndEndpointsOnly) {
  Map m;
  m.repo("r")
      .unit("a")
      .file("a", "a/x.ts")
      .node(NodeType::file, "file:r:README.md", "README.md", "repo:r")
      .endpoint("a", "GET /a")
      .node(NodeType::endpoint, "endpoint:r:gone:GET /b", "GET /b", "unit:r:gone")
      .node(NodeType::endpoint, "endpoint:r:repo:GET /c", "GET /c", "repo:r")
      .node(NodeType::resource, "resource:db", "db", "unit:r:a");
  const Ix ix(m.g.nodes);
  EXPECT_EQ(ix.unit_of("unit:r:a"), "unit:r:a");
  EXPECT_EQ(ix.unit_of("file:r:a/x.ts"), "unit:r:a");
  EXPECT_EQ(ix.unit_of("file:r:README.md"), std::nullopt);
  EXPECT_FALSE(ix.unit_of_file.contains("file:r:README.md"));
  EXPECT_EQ(ix.files_of_unit.size(), 1u);
  EXPECT_EQ(ix.unit_of("endpoint:r:a:GET /a"), "unit:r:a");
  EXPECT_EQ(ix.unit_of("endpoint:r:gone:GET /b"), std::nullopt);
  EXPECT_EQ(ix.unit_of("endpoint:r:repo:GET /c"), "repo:r");  // any node will do as the parent
  EXPECT_EQ(ix.unit_of("resource:db"), std::nullopt);
  EXPECT_EQ(ix.unit_of("unit:r:nowhere"), std::nullopt);
}

// "TEST" and "Specs" in a name are enough. Otherwise the unit needs a load-test file, such as a
// locustfile or a .jmx plan, and no ordinary source beside it: load/app.py alone turns the
// verdict, while README.md and run.sh do not.
TEST(IxIsTest, ByDisplayNameOrByLoadTestFiles) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    bool want;
  };
  const Case cases[] = {
      {"Orders.TEST", {}, true},
      {"ApiSpecs", {}, true},
      {"orders", {}, false},
      {"load", {"locustfile.py", "load/tests/helpers.py"}, true},
      // Any folder whose name starts with "test" below the root counts, "testing" included.
      {"load", {"load/locustfile.py", "load/testing/helpers.py"}, true},
      {"load", {"locustfile.py", "load/tests/helpers.py", "load/app.py"}, false},
      // A test folder right at the repository root has no "/" before it in the file id.
      {"load", {"locustfile.py", "tests/helpers.py"}, false},
      {"perf", {"perf/plan.jmx", "perf/README.md"}, true},
      {"perf", {"perf/gatling/Sim.scala"}, true},
      {"perf", {"perf/smoke.k6.js", "perf/run.sh"}, true},
      {"perf", {"perf/README.md"}, false},
  };
  for (const Case& c : cases) {
    Map m;
    m.unit("u", {}, c.name);
    for (const std::string& f : c.files) m.file("u", f);
    const Ix ix(m.g.nodes);
    EXPECT_EQ(ix.is_test("unit:r:u"), c.want) << c.name << " " << c.files.size();
  }
}

// Both units have the base name api in one repository, so their paths are added: "api (tests/api)"
// contains "test", "api (src/api)" does not. An id without a node is judged by its own tail, hence
// true for "missing-test".
TEST(IxIsTest, TheQualifiedNameCounts) {
  Map m;
  m.unit("a", {{"path", "tests/api"}}, "x/api").unit("b", {{"path", "src/api"}}, "x/api");
  const Ix ix(m.g.nodes);
  EXPECT_TRUE(ix.is_test("unit:r:a"));
  EXPECT_FALSE(ix.is_test("unit:r:b"));
  EXPECT_FALSE(ix.is_test("unit:r:missing"));
  EXPECT_TRUE(ix.is_test("unit:r:missing-test"));
}

}  // namespace
}  // namespace tiravelon::insight
