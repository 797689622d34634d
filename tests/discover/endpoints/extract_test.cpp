// The route extraction driver: which files are read and how, and the order and uniqueness of
// the result.
#include <gtest/gtest.h>

#include "found.hpp"

namespace tiravelon::endpoints {
namespace {

std::vector<Found> extract(std::span<const Input> inputs) {
  const std::map<size_t, front::ImportBindings> bindings;
  const std::map<std::pair<size_t, uint32_t>, size_t> imports;
  return extract_with(inputs, MountContext{&bindings, &imports});
}

std::vector<std::string> labels(const std::vector<Found>& found) {
  std::vector<std::string> out;
  for (const Found& f : found) out.push_back(fmt::format("{}:{}", f.file, f.label));
  return out;
}

TEST(RouteExtraction, FamiliesFollowTheExtensionOfTheLowerCasedPath) {
  const std::string py = "@app.get('/py')\n";
  const std::string kt = "@GetMapping(\"/kt\") fun kt() {}\n";
  const std::string page = "@page \"/page\"\n";
  const std::string cs = "app.MapGet(\"/cs\", () => 1);\n";
  const Input inputs[] = {
      {"Api/Server.PY", py},         {"api/Routes.kt", kt},         {"web/App.tsx", py},
      {"Makefile", py},              {"a.py/routes", py},           {"tests/Pages/Index.cshtml", page},
      {"tests/Api/Program.cs", cs},  {"dist/server.py", py},        {"api/orders_test.py", py},
      {"api/Program.cs", cs},        {"api/empty.py", ""},
  };
  EXPECT_EQ(labels(extract(inputs)),
            (std::vector<std::string>{"0:GET /py", "1:GET /kt", "5:GET /page", "9:GET /cs"}));
}

TEST(RouteExtraction, CommentsAreBlankedAndOffsetsPointIntoTheTextAsRead) {
  const std::string go = "/* http.HandleFunc(\"/old\", h) */\nhttp.HandleFunc(\"/new\", h) // \"/x\"\n";
  const Input inputs[] = {{"main.go", go}};
  EXPECT_EQ(shown(extract(inputs)), std::vector<std::string>{http("* /new", go, "/new")});
}

TEST(RouteExtraction, SortedByFileThenLabelOneRecordPerLabel) {
  // The later declaration of GET /x carries a rule; the earlier one still wins.
  const std::string cs =
      "app.MapPost(\"/a\", A);\napp.MapGet(\"/a/b\", B);\napp.MapGet(\"/x\", X);\n"
      "var g = app.MapGroup(\"\");\ng.MapGet(\"/x\", Y);\napp.MapGet(\"/a\", A);\n";
  std::vector<Input> inputs(11, Input{"readme", "x"});
  inputs[2] = {"b/Program.cs", cs};
  inputs[10] = {"a/Program.cs", cs};
  const std::vector<Found> got = extract(inputs);
  EXPECT_EQ(labels(got), (std::vector<std::string>{"2:GET /a", "2:GET /a/b", "2:GET /x", "2:POST /a", "10:GET /a",
                                                   "10:GET /a/b", "10:GET /x", "10:POST /a"}));
  EXPECT_EQ(show(got[2]), http("GET /x", cs, "/x", 2));
}

}  // namespace
}  // namespace tiravelon::endpoints
