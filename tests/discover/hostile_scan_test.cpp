// Whole scans of the checkouts whose sources once made a scan quadratic or its parse run away:
// function heads that never close, long runs of white space inside an expression, a member chain
// a million long, two texts whose error recovery repeats its work, one controller action under
// tens of thousands of verbs and routes, Feign client heads in a row, C# type headers that never
// end, TypeScript import lists that never close, lines that leave a `<` open (the parse's
// recovery took memory in the square of them, the front-end method form time), lines of words
// that never reach a bracket, mount calls that never close or that list one name again and again,
// and generic arguments of members and class fields that never close; beside them, heads of the
// same size for the readers of the interfaces Feign clients extend and of the constants of mapping
// paths. Each is generated here at the size that broke a scan, and must end with a map that holds
// its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "../hostile.hpp"
#include "discover/scan.hpp"
#include "temp_dir.hpp"

namespace tiravelon::discover {
namespace {

namespace fs = std::filesystem;
namespace hostile = tiravelon::testing::hostile;

struct Case {
  const char* name;
  std::function<std::vector<hostile::File>()> files;
  const char* fixture;  ///< a fixture copied in first, or null
  const char* file;     ///< a file the map must hold
};

const Case CASES[] = {
    {"UnclosedHeadsTsx", [] { return hostile::unclosed_heads(); }, nullptr, "page.tsx"},
    {"UnclosedHeadsJs", [] { return hostile::unclosed_heads(32'000, "page.js"); }, nullptr, "page.js"},
    {"TabsInAnExpression", [] { return hostile::long_run_in_expression('\t'); }, "front/calls", "web/src/lib/api.js"},
    {"SpacesInAnExpression", [] { return hostile::long_run_in_expression(' '); }, "front/calls", "web/src/lib/api.js"},
    {"SlashesInAnExpression", [] { return hostile::long_run_in_expression('/'); }, "front/calls", "web/src/lib/api.js"},
    {"MemberChain", [] { return hostile::member_chain(); }, nullptr, "C.cs"},
    {"CommentOpeners", [] { return hostile::comment_openers(); }, nullptr, "index.ts"},
    {"OpenBraces", [] { return hostile::open_braces(); }, nullptr, "F.cs"},
    {"VerbsAndRoutes", [] { return hostile::verbs_and_routes(); }, nullptr, "Api.cs"},
    {"FeignHeadsClosed", [] { return hostile::feign_heads(") @FeignClient interface I {}"); }, nullptr, "x/A.java"},
    {"FeignHeadsOpen", [] { return hostile::feign_heads("@FeignClient("); }, nullptr, "x/A.java"},
    {"FeignHeadsBare", [] { return hostile::feign_heads("@FeignClient "); }, nullptr, "x/A.java"},
    {"OpenClassHeaders", [] { return hostile::open_type_headers(); }, nullptr, "A.cs"},
    {"OpenRecordHeaders", [] { return hostile::open_type_headers("record X : a.b.c\n"); }, nullptr, "A.cs"},
    {"OpenImportBraces", [] { return hostile::ts_lines("import {\n", 512 * 1024); }, nullptr, "a.ts"},
    {"LinesOfWords", [] { return hostile::ts_lines("import a\n", 256 * 1024); }, nullptr, "a.ts"},
    {"OpenMountCalls", [] { return hostile::ts_lines("app.use(\n", 128 * 1024); }, nullptr, "a.ts"},
    {"MountCallOfManyNames", [] { return hostile::ts_lines("a,", 64 * 1024, "app.use("); }, nullptr, "a.ts"},
    {"OpenMemberGenerics", [] { return hostile::ts_lines("a<\n", 128 * 1024); }, nullptr, "a.ts"},
    {"OpenFieldGenerics", [] { return hostile::ts_lines("static a = <(\n", 256 * 1024); }, nullptr, "a.ts"},
    // Clients extending an interface declared again and again and never closed, and class heads
    // that name it and never reach a body; constants that mapping paths join.
    {"FeignBasesOpen",
     [] { return hostile::feign_heads("@FeignClient interface C extends B {} class D implements B class E (((\ninterface B {"); },
     nullptr, "x/A.java"},
    {"ConstantPaths",
     [] { return hostile::feign_heads("static final String A = \"/a\"; @GetMapping(A + A) void a(); final String B = \""); },
     nullptr, "x/A.java"},
    {"OpenAnglesCs", [] { return hostile::open_angles("A.cs", 256 * 1024); }, nullptr, "A.cs"},
    {"OpenAnglesJava", [] { return hostile::open_angles("A.java", 256 * 1024); }, nullptr, "A.java"},
    {"OpenAnglesTs", [] { return hostile::open_angles("A.ts", 256 * 1024); }, nullptr, "A.ts"},
    {"OpenServiceAnglesCs",
     [] { return hostile::open_angles("A.cs", 256 * 1024, "builder.Services.AddDbContext<"); }, nullptr, "A.cs"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class HostileCheckouts : public ::testing::TestWithParam<Case> {};

TEST_P(HostileCheckouts, ScanEndsWithAMapOfTheirFiles) {
  const Case& c = GetParam();
  testing::TempDir scratch(std::string("hostile-") + c.name);
  if (c.fixture) {
    fs::copy(fs::path(TIRAVELON_FIXTURES) / c.fixture, scratch.path, fs::copy_options::recursive);
  }
  ASSERT_TRUE(hostile::write_checkout(scratch.path, c.files()));
  auto scan = discover(scratch.path, Keep::nothing);
  ASSERT_TRUE(scan) << scan.error().display();
  bool found = false;
  for (const Node& n : scan->graph.nodes) found = found || (n.type == NodeType::file && n.id.ends_with(c.file));
  EXPECT_TRUE(found) << c.file;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileCheckouts, ::testing::ValuesIn(CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tiravelon::discover
