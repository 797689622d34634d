// `front` on scanned fixtures: a React Router front end and a Next.js one, each committed to a
// Git repository the test builds with fixed dates, printed as Markdown and as JSON against golden
// files; which unit is shown; and the view's own errors.
#include "surface/cli/front_command.hpp"

#include <gtest/gtest.h>

#include "report/front/front.hpp"
#include "discover/scan.hpp"
#include "../../git_repo.hpp"
#include "../../support.hpp"

namespace tiravelon::cli {
namespace {

namespace fs = std::filesystem;
using testing::Capture;
using testing::run_with;
using testing::ScratchDir;
using testing::spit;

const fs::path FIXTURES = fs::path(TIRAVELON_FIXTURES) / "front-view";

// Each fixture becomes a repository with two commits: everything, then one page changed.
class FrontCommand : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new ScratchDir;
    for (const char* f : {"react-shop", "next-shop"}) {
      const fs::path to = dir_->path / f;
      fs::copy(FIXTURES / f, to, fs::copy_options::recursive);
      testing::commit_all(to, "first", "2024-01-10T09:00:00Z");
    }
    spit(dir_->path / "react-shop/src/pages/Orders.tsx",
         testing::slurp(FIXTURES / "react-shop/src/pages/Orders.tsx") + "// Reviewed.\n");
    testing::commit_all(dir_->path / "react-shop", "second", "2024-03-01T00:30:00Z");
    spit(dir_->path / "next-shop/lib/api.ts", testing::slurp(FIXTURES / "next-shop/lib/api.ts") + "\n");
    testing::commit_all(dir_->path / "next-shop", "second", "2024-02-01T12:00:00Z");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  static std::string target(const char* fixture) { return (dir_->path / fixture).string(); }

  static void expect_golden(std::vector<std::string> args, const std::string& golden) {
    args.insert(args.begin(), "tiravelon");
    Capture c;
    ASSERT_EQ(run_with(c, args), 0) << c.err_text();
    EXPECT_EQ(c.err_text(), "");
    testing::expect_golden_file(c.out_text(), FIXTURES / golden);
  }

  static inline ScratchDir* dir_ = nullptr;
};

TEST_F(FrontCommand, ReactRouterFrontEnd) {
  expect_golden({"front", "--path", target("react-shop")}, "react-shop.front.md");
  expect_golden({"front", "--path", target("react-shop"), "--json"}, "react-shop.front.json");
}

TEST_F(FrontCommand, NextFileRoutes) {
  expect_golden({"front", "--path", target("next-shop")}, "next-shop.front.md");
  expect_golden({"front", "--path", target("next-shop"), "--json"}, "next-shop.front.json");
}

TEST_F(FrontCommand, FirstUnitWithScreensElseTheLast) {
  ScratchDir d;
  for (const char* lib : {"a-lib", "b-lib"}) {
    fs::create_directories(d.path / lib);
    spit(d.path / lib / "package.json", std::string("{\"name\": \"") + lib + "\"}");
    spit(d.path / lib / "index.ts", "export const x = 1;\n");
  }
  Capture none;
  ASSERT_EQ(run_with(none, {"tiravelon", "front", "--path", d.path.string()}), 0) << none.err_text();
  EXPECT_TRUE(none.out_text().starts_with("# b-lib : 0 écran,")) << none.out_text();

  fs::copy(FIXTURES / "react-shop", d.path / "c-web", fs::copy_options::recursive);
  Capture some;
  ASSERT_EQ(run_with(some, {"tiravelon", "front", "--path", d.path.string()}), 0) << some.err_text();
  EXPECT_TRUE(some.out_text().starts_with("# react-shop : 5 écrans")) << some.out_text();
  // The repository is no Git checkout: no history, every commit count 0.
  EXPECT_NE(some.out_text().find(", 0 commit en 12 mois\n"), std::string::npos);

  Capture named;
  ASSERT_EQ(run_with(named, {"tiravelon", "front", "--unit", "a-lib", "--path", d.path.string()}), 0);
  EXPECT_TRUE(named.out_text().starts_with("# a-lib : 0 écran,")) << named.out_text();
}

TEST_F(FrontCommand, UnitMatchesIdOrNameExactly) {
  Capture wrong_case;
  EXPECT_EQ(run_with(wrong_case, {"tiravelon", "front", "--unit", "React-shop", "--path", target("react-shop")}), 1);
  EXPECT_EQ(wrong_case.out_text(), "");
  EXPECT_EQ(wrong_case.err_text(), "Error: aucune unité ne correspond\n");
  Capture by_id;
  EXPECT_EQ(run_with(by_id, {"tiravelon", "front", "--unit", "unit:react-shop:.", "--path", target("react-shop"), "--json"}), 0);
  EXPECT_TRUE(by_id.out_text().starts_with("{\n  \"unit\": \"unit:react-shop:.\",")) << by_id.out_text();
}

TEST_F(FrontCommand, ViewOfWhatIsNoUnitOrHasNoFolder) {
  auto scanned = discover::discover(target("next-shop"));
  ASSERT_TRUE(scanned.has_value());
  const Graph& g = scanned->graph;
  const front::RepoDirs dirs = front::repo_dirs(target("next-shop"), g);
  const std::pair<std::string, std::string> cases[] = {
      {"file:next-shop:lib/api.ts", "unité inconnue : file:next-shop:lib/api.ts"},
      {"unit:nothing", "unité inconnue : unit:nothing"},
  };
  for (const auto& [unit, message] : cases) {
    auto view = front::front_view(g, dirs, unit);
    ASSERT_FALSE(view.has_value()) << unit;
    EXPECT_EQ(view.error().chain().front(), message);
  }
  auto no_folder = front::front_view(g, front::RepoDirs{}, "unit:next-shop:.");
  ASSERT_FALSE(no_folder.has_value());
  EXPECT_EQ(no_folder.error().chain().front(), "dossier du repo introuvable : repo:next-shop");

  // The local server's form: the same document, compact.
  auto compact = front::front_json(g, dirs, "unit:next-shop:.", JsonLayout::compact);
  ASSERT_TRUE(compact.has_value());
  EXPECT_TRUE(compact->starts_with("{\"unit\":\"unit:next-shop:.\",\"name\":\"next-shop\",")) << *compact;
  EXPECT_EQ(compact->find('\n'), std::string::npos);
  EXPECT_FALSE(front::front_json(g, dirs, "unit:nothing", JsonLayout::compact).has_value());
}

TEST_F(FrontCommand, ViewsOfOneMapReadEachRepositoryHistoryOnce) {
  // Two front ends in one repository. The views of one map read its history at the first view
  // and keep it: every unit gets the numbers a view of its own gives, and a commit made between
  // two views is seen by a fresh view only.
  ScratchDir d;
  fs::copy(FIXTURES / "react-shop", d.path / "a-web", fs::copy_options::recursive);
  fs::copy(FIXTURES / "next-shop", d.path / "b-web", fs::copy_options::recursive);
  testing::commit_all(d.path, "first", "2024-01-10T09:00:00Z");
  auto scanned = discover::discover(d.path);
  ASSERT_TRUE(scanned.has_value());
  const Graph& g = scanned->graph;
  const front::RepoDirs dirs = front::repo_dirs(d.path, g);
  auto unit_named = [&](std::string_view name) {
    for (const Node& n : g.nodes) {
      if (n.type == NodeType::unit && n.name == name) return n.id;
    }
    return std::string();
  };
  const std::string a = unit_named("react-shop"), b = unit_named("next-shop");
  auto alone_a = front::front_view(g, dirs, a), alone_b = front::front_view(g, dirs, b);
  ASSERT_TRUE(alone_a.has_value() && alone_b.has_value());
  ASSERT_TRUE(alone_b->cost.history);

  front::Views views(g, dirs);
  auto shared_a = views.view(a);
  ASSERT_TRUE(shared_a.has_value());
  EXPECT_EQ(*shared_a, *alone_a);
  // A commit that changes the file's mode alone: the texts the views read stay as they were.
  fs::permissions(d.path / "b-web/lib/api.ts", fs::perms::owner_exec, fs::perm_options::add);
  testing::commit_all(d.path, "second", "2024-02-01T12:00:00Z");
  auto shared_b = views.view(b), fresh_b = front::front_view(g, dirs, b);
  ASSERT_TRUE(shared_b.has_value() && fresh_b.has_value());
  auto commits_of = [](const front::FrontView& v, std::string_view path) {
    for (const cost::FileCost& f : v.cost.files) {
      if (f.path == path) return f.commits;
    }
    return uint64_t{99};
  };
  EXPECT_EQ(commits_of(*shared_b, "b-web/lib/api.ts"), 1u);
  EXPECT_EQ(commits_of(*fresh_b, "b-web/lib/api.ts"), 2u);
  EXPECT_EQ(*shared_b, *alone_b);
  EXPECT_EQ(views.view("unit:nothing").error().chain().front(), "unité inconnue : unit:nothing");
}

TEST_F(FrontCommand, FilesOverTheSizeLimitOrNotUtf8AreLeftOut) {
  auto scanned = discover::discover(target("next-shop"));
  ASSERT_TRUE(scanned.has_value());
  Graph g = scanned->graph;
  const front::RepoDirs dirs = front::repo_dirs(target("next-shop"), g);
  auto base = front::front_view(g, dirs, "unit:next-shop:.");
  ASSERT_TRUE(base.has_value());
  for (Node& n : g.nodes) {
    if (n.id == "file:next-shop:components/Banner.tsx") n.attrs["bytes"] = 2'000'001;
    if (n.id == "file:next-shop:app/orders/page.tsx") n.attrs["bytes"] = 2'000'000;
  }
  // A path that climbs out of the repository is never read.
  g.nodes.push_back(Node{"file:next-shop:../react-shop/src/App.tsx", NodeType::file, "App.tsx", "unit:next-shop:.", {}});
  auto limited = front::front_view(g, dirs, "unit:next-shop:.");
  ASSERT_TRUE(limited.has_value());
  EXPECT_EQ(limited->files_read, base->files_read - 1);
  EXPECT_TRUE(limited->cost.actions.empty());

  // The same files read from a copy where one page is in another encoding.
  ScratchDir copy;
  fs::copy(FIXTURES / "next-shop", copy.path, fs::copy_options::recursive);
  spit(copy.path / "app/orders/page.tsx", "export default () => \"Caf\xe9\";\n");
  auto latin1 = front::front_view(scanned->graph, front::RepoDirs{{"repo:next-shop", copy.path}}, "unit:next-shop:.");
  ASSERT_TRUE(latin1.has_value());
  EXPECT_EQ(latin1->files_read, base->files_read - 1);
}

}  // namespace
}  // namespace tiravelon::cli
