// A whole scan of a small polyglot tree: its imports become `imports` edges with rule ids and
// evidence, as the committed map shows.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../sample.hpp"
#include "discover/scan.hpp"

namespace tiravelon::discover {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Scans a copy of tests/fixtures/imports/<name> made outside this checkout (so no enclosing Git
// repository lends it a commit). Set TIRAVELON_UPDATE_EXPECTED to rewrite the expected map.
void expect_imports_scan(const std::string& name, size_t imports) {
  fs::path work = fs::temp_directory_path() / ("tiravelon-imports-" + std::to_string(::getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::copy(fs::path(TIRAVELON_FIXTURES) / "imports" / name, work / name, fs::copy_options::recursive);
  auto scan = discover(work / name);
  fs::remove_all(work);
  ASSERT_TRUE(scan) << scan.error().display();
  EXPECT_EQ(scan->stats.imports, imports);

  fs::path expected = fs::path(TIRAVELON_FIXTURES) / "imports" / (name + ".expected.json");
  std::string got = scan->graph.to_json();
  if (std::getenv("TIRAVELON_UPDATE_EXPECTED")) std::ofstream(expected, std::ios::binary) << got;
  EXPECT_EQ(got, read_file(expected)) << "rerun with TIRAVELON_UPDATE_EXPECTED=1 to see the difference in git";
}

TEST(ImportsScan, ResolvedImportsBecomeEdgesWithEvidence) { expect_imports_scan("mono", 6); }

// Workspace packages whose exports name built files absent from the checkout: the imports
// resolve to the sources through the tsconfig paths.
TEST(ImportsScan, WorkspaceExportsIntoDistFallBackToTsconfigPaths) { expect_imports_scan("dist-exports", 2); }

// The sample folder's TypeScript workspace, Python package and Go module are linked file to file.
TEST(ImportsScan, SampleShopLinksItsFiles) {
  auto scan = testing::scan_of_sample();
  ASSERT_TRUE(scan) << scan.error().display();

  std::set<std::string> edges;
  for (const Edge& e : scan->graph.edges) {
    if (e.type != EdgeType::imports) continue;
    ASSERT_EQ(e.evidence.size(), 1u) << e.id;
    const Evidence& ev = e.evidence.front();
    edges.insert(fmt::format("{} -> {} {} {}:{}:{}", e.source, e.target, e.rule.value_or("-"), ev.path, ev.line,
                             ev.column));
  }
  for (const char* want : {
           "file:shop:web/src/main.tsx -> file:shop:web/src/components/OrderList.tsx ts.paths@1 web/src/main.tsx:3:28",
           "file:shop:web/src/components/OrderList.tsx -> file:shop:web/src/api.ts ts.paths@1 "
           "web/src/components/OrderList.tsx:3:41",
           "file:shop:web/src/components/OrderList.tsx -> file:shop:packages/ui/src/index.ts npm.workspace-exports@1 "
           "web/src/components/OrderList.tsx:2:27",
           "file:shop:web/src/main.tsx -> file:shop:packages/ui/src/format.ts npm.workspace-exports@1 web/src/main.tsx:2:30",
           "file:shop:packages/ui/src/index.ts -> file:shop:packages/ui/src/OrderRow.tsx - packages/ui/src/index.ts:1:27",
           "file:shop:worker/worker/main.py -> file:shop:worker/worker/payments/refunds.py python.module-path@1 "
           "worker/worker/main.py:5:6",
           "file:shop:worker/worker/payments/refunds.py -> file:shop:worker/worker/jobs.py - "
           "worker/worker/payments/refunds.py:2:6",
           "file:shop:api/main.go -> file:shop:api/internal/orders/orders.go go.module-path@1 api/main.go:8:3",
           "file:shop:api/internal/orders/orders.go -> file:shop:api/internal/money/money.go go.module-path@1 "
           "api/internal/orders/orders.go:8:3",
       }) {
    EXPECT_TRUE(edges.contains(want)) << want;
  }
}

}  // namespace
}  // namespace tiravelon::discover
