// The architecture diff: two maps compared, the drivers over revisions of throwaway
// repositories, the Markdown and JSON forms, and the `diff` subcommand.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "discover/scan.hpp"
#include "git_repos.hpp"
#include "maps.hpp"
#include "temp_scope.hpp"

namespace tiravelon::explore {
namespace {

using cli::testing::Capture;
using cli::testing::run_with;
using cli::testing::ScratchDir;
using testing::ev;
using testing::expect_golden;
using testing::LangScope;
using testing::Map;
using testing::must;
using testing::TestRepo;
namespace fs = std::filesystem;

std::vector<std::string> ids(const std::vector<NodeChange>& changes) {
  std::vector<std::string> out;
  for (const NodeChange& c : changes) out.push_back(c.id);
  return out;
}

Finding finding(std::string subject, std::string message) {
  return Finding{"js.await-in-loop@1", std::move(subject), std::move(message), Confidence::moyenne, {}, ev("a.js", 3)};
}

/// A dependency of `from` on `package`, its declared version `spec` (any JSON value) unless null.
void depends(Map& m, const std::string& from, const std::string& package, nlohmann::json spec) {
  m.link(EdgeType::depends_on, from, "pkg:npm:" + package, {ev("package.json", 2)});
  if (!spec.is_null()) m.g.edges.back().attrs["spec"] = std::move(spec);
}

/// Units web and api; web calls GET /orders; packages react 18 and lodash.
Map base_map() {
  Map m;
  m.repo("r").unit("web").unit("api").unit("old");
  m.file("web", "web/a.js").file("web", "web/b.js").node(NodeType::file, "file:r:loose.js", "loose.js", "repo:r");
  m.endpoint("api", "GET /orders");
  m.link(EdgeType::calls, "file:r:web/a.js", "endpoint:r:api:GET /orders", {ev("web/a.js", 4)});
  depends(m, "unit:r:web", "react", "18.0.0");
  depends(m, "unit:r:web", "lodash", nullptr);
  depends(m, "unit:r:web", "left-pad", nullptr);
  depends(m, "unit:r:api", "express", "4.18.0");
  depends(m, "unit:r:api", "zod", "3.0.0");
  m.g.findings = {finding("file:r:web/a.js", "await in a loop (line 3, 3 calls)")};
  return m;
}

TEST(DiffGraphs, IdenticalMapsHaveNoChange) {
  const Map m = base_map();
  EXPECT_EQ(diff_graphs(m.g, m.g), Diff{});
}

TEST(DiffGraphs, NodesByIdLinksByKeyPackagesByVersion) {
  const Map base = base_map();
  Map head = base_map();
  // "old" becomes "renamed" (a new id), api's display name changes (same id), a file and a
  // repository are new, a database and a topic appear, and a second file of web calls the same
  // interface while web now also calls the new one.
  head.g.nodes[3] = Node{"unit:r:renamed", NodeType::unit, "renamed", "repo:r", {}};
  head.g.nodes[2].name = "api-service";
  head.repo("extra").file("web", "web/c.js");
  head.endpoint("api", "POST /orders");
  head.node(NodeType::resource, "resource:r:pg", "pg", "repo:r", {{"kind", "database"}});
  head.node(NodeType::topic, "topic:r:created", "created", "repo:r");
  head.link(EdgeType::calls, "file:r:web/b.js", "endpoint:r:api:GET /orders", {ev("web/b.js", 9)});
  head.link(EdgeType::calls, "file:r:web/c.js", "endpoint:r:api:POST /orders", {ev("web/c.js", 2)});
  head.g.edges[1].attrs["spec"] = "18.2.0";       // react: changed
  head.g.edges[2].attrs["spec"] = "4.17.0";       // lodash: gains a version
  head.g.edges[4].attrs["spec"] = "4.18.0";       // express: same
  head.g.edges.erase(head.g.edges.begin() + 5);   // zod: dropped…
  head.g.edges.erase(head.g.edges.begin() + 3);   // left-pad: dropped
  depends(head, "unit:r:api", "zod", 3);          // …and back with a version that is no text
  depends(head, "file:r:loose.js", "chalk", "5"); // a file of no unit: not a unit's dependency
  depends(head, "unit:r:web", "axios", "1.6.0");  // new

  const Diff d = diff_graphs(base.g, head.g);
  EXPECT_EQ(ids(d.added), (std::vector<std::string>{"endpoint:r:api:POST /orders", "resource:r:pg",
                                                    "topic:r:created", "unit:r:renamed"}));
  EXPECT_EQ(d.added[0].kind, "interface");
  EXPECT_EQ(d.added[1].kind, "base ou ressource");
  EXPECT_EQ(d.added[2].kind, "message");
  EXPECT_EQ(d.added[3].name, "renamed");
  EXPECT_EQ(ids(d.removed), std::vector<std::string>{"unit:r:old"});
  EXPECT_EQ(d.removed[0].kind, "unité");

  ASSERT_EQ(d.links_added.size(), 1u);
  EXPECT_EQ(d.links_added[0], (LinkChange{"calls", "unit:r:web", "web", "endpoint:r:api:POST /orders",
                                          "POST /orders", {ev("web/c.js", 2)}}));
  EXPECT_TRUE(d.links_removed.empty());

  std::vector<std::tuple<std::string, std::string, std::optional<std::string>, std::optional<std::string>>> got;
  for (const PackageChange& p : d.packages) got.emplace_back(p.unit, p.package, p.from, p.to);
  using Row = decltype(got)::value_type;
  EXPECT_EQ(got, (decltype(got){
                     Row{"unit:r:api", "npm:zod", "3.0.0", ""},
                     Row{"unit:r:web", "npm:axios", std::nullopt, "1.6.0"},
                     Row{"unit:r:web", "npm:left-pad", "", std::nullopt},
                     Row{"unit:r:web", "npm:lodash", "", "4.17.0"},
                     Row{"unit:r:web", "npm:react", "18.0.0", "18.2.0"},
                 }));
  EXPECT_EQ(d.packages[0].unit_name, "api-service") << "named from the head map";
}

TEST(DiffGraphs, LinksOfEitherMapAloneWhereverTheyFallInKeyOrder) {
  // Keys before, between and after the shared ones, on both sides, and a run of each side alone.
  auto linked = [](std::initializer_list<const char*> targets) {
    Map m;
    m.repo("r").unit("web");
    for (const char* t : targets) m.link(EdgeType::calls, "unit:r:web", std::string("unit:r:") + t, {ev("web/a.js", 1)});
    return m;
  };
  const Map base = linked({"a", "c", "d", "g", "h"});
  const Map head = linked({"b", "c", "e", "f", "g", "i"});
  auto targets = [](const std::vector<LinkChange>& changes) {
    std::vector<std::string> out;
    for (const LinkChange& c : changes) out.push_back(c.target);
    return out;
  };
  const Diff d = diff_graphs(base.g, head.g);
  EXPECT_EQ(targets(d.links_added), (std::vector<std::string>{"unit:r:b", "unit:r:e", "unit:r:f", "unit:r:i"}));
  EXPECT_EQ(targets(d.links_removed), (std::vector<std::string>{"unit:r:a", "unit:r:d", "unit:r:h"}));
}

TEST(DiffGraphs, FindingsMatchIgnoringDigitsOnePerCounterpart) {
  Map base = base_map();
  Map head = base_map();
  head.g.findings = {finding("file:r:web/a.js", "await in a loop (line 7, 4 calls)"),
                     finding("file:r:web/a.js", "await in a loop (line 9, 1 calls)"),
                     finding("file:r:web/a.js", "await in a loop (line 12, 2 calls)"),
                     finding("file:r:web/b.js", "await in a loop (line 3, 3 calls)")};
  base.g.findings.push_back(finding("file:r:api/x.js", "gone"));
  const Diff d = diff_graphs(base.g, head.g);
  ASSERT_EQ(d.findings_added.size(), 3u);
  EXPECT_EQ(d.findings_added[0].message, "await in a loop (line 9, 1 calls)");
  EXPECT_EQ(d.findings_added[1].message, "await in a loop (line 12, 2 calls)");
  EXPECT_EQ(d.findings_added[2].subject, "file:r:web/b.js");
  ASSERT_EQ(d.findings_resolved.size(), 1u);
  EXPECT_EQ(d.findings_resolved[0].message, "gone");
}

/// A comparison with one item of every kind, and one of each package change.
Diff every_kind() {
  Diff d;
  d.base = "v1";
  d.head = "main";
  d.added = {{"unit:r:worker", "worker", "unité"}, {"endpoint:r:api:POST /x", "POST /x", "interface"}};
  d.removed = {{"topic:r:t", "t", "message"}};
  Evidence cited = ev("src/a.ts", 12);
  cited.repo = "repo:repo:r";
  d.links_added = {{"calls_async", "unit:r:api", "api", "topic:r:t", "t", {cited}},
                   {"deploys", "unit:r:ci", "ci", "unit:r:api", "api", {}}};
  d.links_removed = {{"uses", "unit:r:api", "api", "resource:r:pg", "pg", {ev("db.ts", 3)}}};
  d.packages = {{"unit:r:api", "api", "npm:a", "1", "2", {ev("package.json", 4)}},
                {"unit:r:api", "api", "npm:b", std::nullopt, "", {}},
                {"unit:r:api", "api", "npm:c", std::nullopt, "3", {}},
                {"unit:r:api", "api", "npm:d", "", std::nullopt, {}},
                {"unit:r:api", "api", "npm:e", "4", std::nullopt, {}}};
  d.findings_added = {finding("file:r:a.js", "await in a loop")};
  d.findings_resolved = {finding("file:r:b.js", "empty catch")};
  d.skipped = {"a : révision à v1 absente", "b : pas sous git"};
  return d;
}

TEST(DiffMarkdown, EverySectionAndItsWording) {
  EXPECT_EQ(diff_markdown(every_kind()),
            "# Changements d'architecture : v1 → main\n\n"
            "## Ajouté (2)\n\n- unité : **worker**\n- interface : **POST /x**\n\n"
            "## Supprimé (1)\n\n- message : **t**\n\n"
            "## Liens nouveaux (2)\n\n- api envoie un message à t — `r/src/a.ts:12`\n- ci deploys api — \n\n"
            "## Liens disparus (1)\n\n- api utilise pg — `r/db.ts:3`\n\n"
            "## Paquets (5)\n\n"
            "- api : `npm:a` 1 → 2 — `r/package.json:4`\n"
            "- api : `npm:b` ajouté — \n"
            "- api : `npm:c` ajouté (3) — \n"
            "- api : `npm:d` retiré — \n"
            "- api : `npm:e` retiré (4) — \n\n"
            "## Problèmes introduits (1)\n\n- await in a loop — `r/a.js:3`\n\n"
            "## Problèmes résolus (1)\n\n- empty catch — `r/a.js:3`\n\n"
            "> Non comparés : a : révision à v1 absente ; b : pas sous git\n");
  LangScope en(Lang::en);
  const std::string english = diff_markdown(every_kind());
  EXPECT_TRUE(english.starts_with("# Architecture changes: v1 → main\n\n## Added (2)\n")) << english;
  EXPECT_NE(english.find("- api sends a message to t"), std::string::npos);
  EXPECT_NE(english.find("`npm:c` added (3)"), std::string::npos);
}

TEST(DiffMarkdown, NoChangeIsOneSentenceAndSkippedStillShows) {
  Diff d;
  d.base = "main";
  d.head = "main";
  EXPECT_EQ(diff_markdown(d),
            "# Changements d'architecture : main → main\n\n"
            "Aucun changement d'architecture : mêmes unités, interfaces, liens, paquets et constats.\n");
  d.skipped = {"b : pas sous git"};
  EXPECT_TRUE(diff_markdown(d).ends_with("constats.\n> Non comparés : b : pas sous git\n"));
}

TEST(DiffJson, EveryListWrittenAndAbsentVersionsLeftOut) {
  Diff d;
  d.packages = {{"unit:r:api", "api", "npm:b", std::nullopt, "", {}}};
  EXPECT_EQ(to_json(d, JsonLayout::compact),
            R"({"base":"","head":"","added":[],"removed":[],"links_added":[],"links_removed":[],)"
            R"("packages":[{"unit":"unit:r:api","unit_name":"api","package":"npm:b","to":"","evidence":[]}],)"
            R"("findings_added":[],"findings_resolved":[],"skipped":[]})");
}

// The drivers over real revisions ------------------------------------------------------------

constexpr int64_t JAN_1 = 1'704'103'200;  // 2024-01-01 10:00 UTC
constexpr int64_t FEB_1 = 1'706'781'600;  // 2024-02-01 10:00 UTC

using Files = std::map<std::string, std::string>;

std::string package_json(std::string_view name, std::string_view main, std::string_view deps) {
  return fmt::format(R"({{ "name": "{}", "main": "{}", "dependencies": {{ {} }} }})", name, main, deps) + "\n";
}

/// A service named other exposing GET `route`.
Files service_files(std::string_view route) {
  return {{"package.json", package_json("other", "server.js", R"("express": "^4.18.0")")},
          {"server.js", fmt::format("const express = require('express');\nconst app = express();\n"
                                    "app.get('{}', (req, res) => res.json([]));\napp.listen(3000);\n",
                                    route)}};
}

/// The shop at its first tag: an API exposing GET /orders and a front end that calls it, once
/// and then in a loop.
Files shop_v1() {
  return {
      {"api/package.json", package_json("api", "src/server.js", R"("express": "^4.18.0")")},
      {"api/src/server.js", "const express = require('express');\nconst app = express();\n"
                            "app.get('/orders', (req, res) => res.json([]));\napp.listen(3000);\n"},
      {"web/package.json", package_json("web", "src/main.js", R"("axios": "1.6.0")")},
      {"web/src/main.js", "const axios = require('axios');\n"
                          "async function load() { return axios.get('http://api:3000/orders'); }\n"
                          "async function loadAll(ids) {\n  const out = [];\n  for (const id of ids) {\n"
                          "    out.push(await axios.get('http://api:3000/orders'));\n  }\n  return out;\n}\n"
                          "module.exports = { load, loadAll };\n"},
  };
}

/// A month later: express moved on, the API also takes POST /orders, the front end posts
/// orders instead of waiting in a loop, and a worker reads a database.
Files shop_v2() {
  Files f = shop_v1();
  f["api/package.json"] = package_json("api", "src/server.js", R"("express": "^4.19.0")");
  f["api/src/server.js"] =
      "const express = require('express');\nconst app = express();\n"
      "app.get('/orders', (req, res) => res.json([]));\napp.post('/orders', (req, res) => res.json({}));\n"
      "app.listen(3000);\n";
  f["web/src/main.js"] =
      "const axios = require('axios');\n"
      "async function load() { return axios.get('http://api:3000/orders'); }\n"
      "async function order(o) { return axios.post('http://api:3000/orders', o); }\n"
      "module.exports = { load, order };\n";
  f["worker/package.json"] = package_json("worker", "index.js", R"("pg": "8.11.0")");
  f["worker/index.js"] =
      "const { Pool } = require('pg');\nconst pool = new Pool({ connectionString: process.env.DATABASE_URL });\n"
      "async function run() { await pool.query('SELECT 1'); }\nmodule.exports = { run };\n";
  return f;
}

/// `files` with each path under `folder` ('/'-terminated, or empty for none).
Files under(std::string_view folder, const Files& files) {
  Files out;
  for (const auto& [path, content] : files) out[std::string(folder) + path] = content;
  return out;
}

/// The shop repository: v1 tagged, v2 on main, and in the working tree v2 without its worker.
struct Shop {
  ScratchDir scratch;
  fs::path dir = scratch.path / "shop";
  TestRepo repo{dir};
  git_oid tip{};
  Shop() {
    const git_oid v1 = repo.commit(shop_v1(), "First shop", JAN_1);
    repo.ref("refs/tags/v1", v1);
    tip = repo.commit(shop_v2(), "Orders are posted", FEB_1, {v1});
    Files work = shop_v2();
    work.erase("worker/index.js");
    work.erase("worker/package.json");
    repo.work(work);
  }
};

/// The shop's history in the folder apps/shop of a larger repository, whose own first commit
/// (December) has no shop yet and whose other service changes beside it.
struct ShopInside {
  ScratchDir scratch;
  TestRepo repo{scratch.path / "mono"};
  fs::path dir = scratch.path / "mono" / "apps" / "shop";
  git_oid tip{};
  ShopInside() {
    Files other = under("other/", service_files("/stock"));
    const git_oid before = repo.commit(other, "Stock", JAN_1 - 20 * 86'400);
    other = under("other/", service_files("/stock/:id"));
    Files v1 = under("apps/shop/", shop_v1());
    v1.merge(Files(other));
    const git_oid tag = repo.commit(v1, "First shop", JAN_1, {before});
    repo.ref("refs/tags/v1", tag);
    other["other/extra.js"] = "module.exports = 2;\n";
    Files v2 = under("apps/shop/", shop_v2());
    v2.merge(Files(other));
    tip = repo.commit(v2, "Orders are posted", FEB_1, {tag});
    Files work = under("apps/shop/", shop_v2());
    work.erase("apps/shop/worker/index.js");
    work.erase("apps/shop/worker/package.json");
    repo.work(work);
    repo.work(other);
  }
};

/// Runs the command line; its standard output, or its error text when it fails.
std::string run(std::vector<std::string> args) {
  Capture c;
  args.insert(args.begin(), "tiravelon");
  const int code = run_with(c, args);
  return code == 0 ? c.out_text() : fmt::format("[{}] {}", code, c.err_text());
}

TEST(DiffCommand, TwoRevisionsAgainstGoldenOutputs) {
  Shop shop;
  expect_golden(run({"diff", "v1", "--head", "main", "--path", shop.dir.string()}), "diff.md");
  expect_golden(run({"diff", "v1", "--head", "main", "--path", shop.dir.string(), "--json"}), "diff.json");
}

TEST(DiffCommand, SinceADateAgainstTheWorkingTree) {
  Shop shop;
  // Mid-January the shop was at v1; the working tree has v2 without the worker.
  const std::string md = run({"diff", "depuis:2024-01-15", "--path", shop.dir.string()});
  EXPECT_TRUE(md.starts_with("# Changements d'architecture : depuis:2024-01-15 → arbre de travail\n\n## Ajouté (1)\n\n"
                             "- interface : **POST /orders**\n"))
      << md;
  EXPECT_EQ(md.find("worker"), std::string::npos) << md;
  // Before the first commit the full history has nothing: the base is an empty repository.
  const std::string empty = run({"diff", "depuis:2023-12-01", "--head", "v1", "--path", shop.dir.string()});
  EXPECT_NE(empty.find("- unité : **api**\n- unité : **web**\n"), std::string::npos) << empty;
}

TEST(DiffCommand, SameCommitAndFailures) {
  Shop shop;
  EXPECT_EQ(run({"diff", "main", "--head", "main", "--path", shop.dir.string()}),
            "# Changements d'architecture : main → main\n\n"
            "Aucun changement d'architecture : mêmes unités, interfaces, liens, paquets et constats.\n");
  EXPECT_EQ(run({"diff", "nope", "--path", shop.dir.string()}),
            "[1] Error: à nope : aucun repo de la cible n'a cette révision (shop : révision à nope absente)\n");
  EXPECT_EQ(run({"diff", "v1", "--head", "a b", "--path", shop.dir.string()}), "[1] Error: révision invalide : a b\n");
  EXPECT_EQ(run({"diff", "depuis:2024-02-30x", "--path", shop.dir.string()}),
            "[1] Error: date invalide : 2024-02-30x\n");
  const std::string missing = (shop.scratch.path / "missing").string();
  EXPECT_TRUE(run({"diff", "main", "--path", missing}).starts_with("[1] Error: cible introuvable : " + missing + "\n"));
}

// Ctrl C, SIGTERM, a hang-up or Ctrl \ while a revision is written out: the comparison stops,
// its folder goes, and the status is the shells' 128 + the signal. Each run is a child process,
// which the signal reaches as it would reach the command.
TEST(DiffCommand, AnInterruptionRemovesTheFolderAndEndsWithTheSignalsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [number, status] :
       {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}, std::pair{SIGQUIT, 131}}) {
    EXPECT_EXIT(
        {
          testing::TempScope temp;
          ScratchDir scratch;
          TestRepo repo(scratch.path / "r");
          Files files = shop_v1();
          for (int i = 0; i < 2'000; ++i) files[fmt::format("api/src/m{:04}.js", i)] = "module.exports = 1;\n";
          repo.commit(files, "many", JAN_1);
          repo.work(shop_v1());
          // Sent as soon as the first file of the revision is out, while the comparison runs.
          std::jthread signaller([&, sig = number] {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (temp.extracted() == 0 && std::chrono::steady_clock::now() < limit) {
              std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            ::kill(::getpid(), sig);
          });
          Capture c;
          const int code = run_with(c, {"tiravelon", "diff", "main", "--path", repo.dir().string()});
          signaller.join();
          std::fputs(c.err_text().c_str(), stderr);
          std::_Exit(temp.clean() ? code : 99);
        },
        ::testing::ExitedWithCode(status), "^Error: (comparaison|analyse) annulée\n$")
        << number;
  }
}

/// `text` with every mention of the commit `id` written "HEAD".
std::string head_named(std::string text, const git_oid& id) {
  const std::string hex = testing::hex(id);
  for (size_t at = text.find(hex); at != std::string::npos; at = text.find(hex, at)) text.replace(at, hex.size(), "HEAD");
  return text;
}

// A folder of a checkout compares as a repository whose root is that folder: only its part of
// each revision is taken, and the changes beside it count for nothing. The one difference is the
// commit that the working tree's evidence cites: each repository's own.
TEST(DiffCommand, AFolderInsideARepositoryComparesAsTheRepositoryOfThatFolder) {
  Shop alone;
  ShopInside inside;
  const std::vector<std::vector<std::string>> cases = {
      {"diff", "v1", "--head", "main"},
      {"diff", "v1", "--head", "main", "--json"},
      {"diff", "v1"},
      {"diff", "v1", "--json"},
      {"diff", "depuis:2024-01-15"},
      // The larger repository's December commit has no shop folder: an empty past state, as
      // before the first commit of the shop's own repository.
      {"diff", "depuis:2024-01-01", "--head", "v1", "--json"},
  };
  for (std::vector<std::string> args : cases) {
    const std::string label = fmt::format("{}", fmt::join(args, " "));
    args.push_back("--path");
    std::vector<std::string> on_inside = args;
    on_inside.push_back(inside.dir.string());
    args.push_back(alone.dir.string());
    const std::string expected = head_named(run(args), alone.tip);
    EXPECT_EQ(head_named(run(on_inside), inside.tip), expected) << label;
    EXPECT_TRUE(expected.find("api") != std::string::npos) << label << "\n" << expected;
  }
}

TEST(DiffFrom, RepositoriesMissingOnOneSideTakePartOnNeither) {
  ScratchDir scratch;
  const fs::path target = scratch.path / "t";
  fs::create_directories(target);
  TestRepo a(target / "a");
  TestRepo b(target / "b");
  const git_oid v1 = a.commit(shop_v1(), "a", JAN_1);
  a.ref("refs/tags/v1", v1);
  b.commit(shop_v2(), "b", JAN_1);
  a.work(shop_v1());
  b.work(shop_v2());
  const fs::path canonical = fs::canonical(target);
  auto current = discover::discover(canonical);
  ASSERT_TRUE(current.has_value());
  const Graph before = current->graph;

  std::vector<std::string> log;
  DiffScope scope;
  scope.log = [&](std::string_view line) { log.emplace_back(line); };
  const Diff d = must(diff_from(canonical, current->graph, "v1", std::nullopt, scope));
  EXPECT_EQ(d.head, "arbre de travail");
  EXPECT_TRUE(d.removed.empty() && d.added.empty()) << "b's units are on neither side";
  EXPECT_EQ(d.skipped, std::vector<std::string>{"b : révision à v1 absente"});
  EXPECT_EQ(log.back(), "Comparaison des deux cartes…");
  EXPECT_EQ(current->graph, before) << "the caller's map is left as it was";

  // Both sides miss b: its message once. A repository outside the selection is not reported.
  const Diff twice = must(diff_from(canonical, current->graph, "v1", "v1", {}));
  EXPECT_EQ(twice.skipped, std::vector<std::string>{"b : révision à v1 absente"});
  DiffScope only_a;
  only_a.selection = std::set<std::string>{"a"};
  const Diff selected = must(diff_from(canonical, current->graph, "v1", std::nullopt, only_a));
  EXPECT_TRUE(selected.skipped.empty());
  EXPECT_TRUE(selected.removed.empty() && selected.added.empty());

  std::atomic<int> polls = 0;
  DiffScope stop_after_base;
  stop_after_base.cancel = [&] { return ++polls > 2; };
  EXPECT_EQ(diff_from(canonical, current->graph, "v1", "v1", stop_after_base).error().message(),
            "comparaison annulée");
}

}  // namespace
}  // namespace tiravelon::explore
