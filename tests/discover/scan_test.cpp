#include "discover/scan.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>

#include "core/i18n.hpp"
#include "core/ids.hpp"
#include "temp_dir.hpp"

namespace tiravelon::discover {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

// Records every report; cancels once `cancel_at` reports of a given step were seen.
struct Recorder {
  std::mutex mu;
  std::vector<Progress> seen;
  std::atomic<int> tests{0};
  int cancel_after_tests = -1;

  Observer observer(bool live = false) {
    return Observer{
        .progress =
            [this](const Progress& p) {
              std::lock_guard lock(mu);
              seen.push_back(p);
            },
        .cancelled = [this] { return cancel_after_tests >= 0 && tests.fetch_add(1) >= cancel_after_tests; },
        .exclude = {},
        .live = live,
    };
  }
  std::vector<uint64_t> steps() {
    std::vector<uint64_t> out;
    for (const auto& p : seen) out.push_back(p.step);
    return out;
  }
};

TEST(Scan, ReportsEveryStepInOrder) {
  TempDir dir("steps");
  dir.write("a.txt", "hello\n");
  Recorder rec;
  Observer obs = rec.observer();
  auto scan = discover_observed(dir.path, obs);
  ASSERT_TRUE(scan) << scan.error().display();
  EXPECT_EQ(rec.steps(), (std::vector<uint64_t>{0, 1, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(rec.seen[2].files, 1u);
  EXPECT_EQ(rec.seen[2].bytes, 6u);
  EXPECT_EQ(scan->stats.files, 1u);
  EXPECT_EQ(scan->stats.repos, 1u);
}

// A rescan of an unchanged folder reuses the last map (the servers rescan the folder they show);
// any change to what the map is made from, a file or the language of its messages, is seen.
TEST(Scan, RescanReusesAnUnchangedMapAndSeesEveryChange) {
  TempDir dir("rescan");
  dir.write("a.py", "import b\n");
  dir.write("b.py", "x = 1\n");
  auto first = discover(dir.path);
  ASSERT_TRUE(first);
  const std::string json = first->graph.to_json();
  Recorder rec;
  Observer obs = rec.observer(true);
  auto again = discover_observed(dir.path, obs);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->graph.to_json(), json);
  EXPECT_EQ(again->stats.files, first->stats.files);
  EXPECT_EQ(rec.steps(), (std::vector<uint64_t>{0, 1, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
  for (const Progress& p : rec.seen) {
    if (p.graph) EXPECT_TRUE(p.graph->unresolved.empty());  // live views as a full scan gives them
  }

  const Lang saved = lang();
  set_lang(saved == Lang::en ? Lang::fr : Lang::en);
  auto other_language = discover(dir.path);
  set_lang(saved);
  ASSERT_TRUE(other_language);
  ASSERT_FALSE(first->graph.unresolved.empty());  // the files lie outside every unit
  EXPECT_NE(other_language->graph.unresolved.front().detail, first->graph.unresolved.front().detail);

  dir.write("b.py", "import a\n");
  auto changed = discover(dir.path);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->stats.imports, first->stats.imports + 1);
  dir.write("c.py", "");
  auto added = discover(dir.path);
  ASSERT_TRUE(added);
  EXPECT_EQ(added->stats.files, first->stats.files + 1);
}

// The servers rescan after every edit with what the last scan left (its map, the parse of every
// unchanged file): the map must be the one a cold scan of the edited folder makes, byte for byte.
TEST(Scan, AnEditRescanGivesTheMapOfAColdScan) {
  TempDir dir("edit");
  fs::copy(fs::path(TIRAVELON_SOURCE_DIR) / "examples" / "shop", dir.path / "shop", fs::copy_options::recursive);
  const fs::path root = dir.path / "shop";
  fs::remove_all(root / ".tiravelon");
  const fs::path edited = root / "gateway" / "src" / "routes" / "orders.ts";
  std::string original;
  {
    std::ifstream in(edited, std::ios::binary);
    original.assign(std::istreambuf_iterator<char>(in), {});
  }
  ASSERT_FALSE(original.empty());
  forget_rescans();
  auto first = discover_shared(root, Observer::silent());
  ASSERT_TRUE(first) << first.error().display();
  const std::string before = first->graph->to_json();

  for (const std::string& text : {"// one line more\n" + original, "// another line\n" + original, original}) {
    std::ofstream(edited, std::ios::binary | std::ios::trunc) << text;
    auto rescanned = discover_shared(root, Observer::silent());
    ASSERT_TRUE(rescanned) << rescanned.error().display();
    const std::string warm = rescanned->graph->to_json();
    forget_rescans();
    auto cold = discover(root, Keep::nothing);
    ASSERT_TRUE(cold) << cold.error().display();
    EXPECT_EQ(warm, cold->graph.to_json());
    EXPECT_EQ(warm == before, text == original);  // the file's hash is in the map's evidence
    // A scan that keeps what it made, so that the next edit rescans over it as a server would.
    ASSERT_TRUE(discover_shared(root, Observer::silent()));
  }
}

// A working day of edits on the sample, one file kind after another (code of every language,
// manifests, service and deployment settings, a file added, one removed), each rescanned over
// what the last rescan kept, as the servers do: after every edit the map must be the one a cold
// scan of the edited folder makes, byte for byte, whatever the steps reused.
TEST(Scan, EditsInARowGiveTheMapsOfColdScans) {
  TempDir dir("edits");
  fs::copy(fs::path(TIRAVELON_SOURCE_DIR) / "examples" / "shop", dir.path / "shop", fs::copy_options::recursive);
  const fs::path root = dir.path / "shop";
  fs::remove_all(root / ".tiravelon");
  auto read = [&](const std::string& path) {
    std::ifstream in(root / path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  struct Edit {
    std::string path;
    std::string from;  ///< text replaced; empty: `to` goes before the whole file
    std::string to;    ///< its replacement; a file given no `from` that does not exist is made
    bool remove = false;
  };
  const std::vector<Edit> edits = {
      {"gateway/src/routes/orders.ts", "", "// a line more\n"},
      {"gateway/src/routes/orders.ts", "router.get(\"/:id\"", "router.get(\"/:id/lines\""},
      {"web/src/api.ts", "", "export const extra = fetch(\"/api/extra\");\n"},
      {"docker-compose.yml", "", "# a comment\n"},
      {"deploy/k8s/api.yaml", "", "# a comment\n"},
      // Read by path: the Dockerfile a compose build names, and a chart's values.
      {"notifications/Dockerfile", "ENTRYPOINT [\"dotnet\", \"Notifications.dll\"]", "ENTRYPOINT [\"billing/run.sh\"]"},
      {"deploy/helm/shop/values.yaml", "", "# a comment\n"},
      {"apphost/Program.cs", "", "// a line more\n"},
      {"billing/Payments.cs", "", "// a line more\n"},
      {"notifications/OrderPaidHandler.cs", "", "// a line more\n"},
      {"coupons/src/main/java/shop/coupons/LoyaltyClient.java", "", "// a line more\n"},
      {"loyalty/src/main/resources/application.yml", "", "# a comment\n"},
      {"billing/appsettings.json", "{", "{\"Extra\": \"x\","},
      {"worker/worker/events.py", "", "# a line more\n"},
      {"checkout/src/checkout.js", "", "// a line more\n"},
      {"billing/Billing.csproj", "    <ProjectReference Include=\"..\\billing-core\\BillingCore.csproj\" />\n", ""},
      {"api/internal/orders/orders.go", "", "// a line more\n"},
      {"gateway/package.json", "\"dependencies\": {", "\"dependencies\": {\"left-pad\": \"1.0.0\","},
      {"api/go.mod", "", "// a line more\n"},
      {"mailer/src/extra.js", "", "const nodemailer = require(\"nodemailer\");\nfetch(\"http://api:8080/orders\");\n"},
      {"web/vite.config.ts", "", "// a line more\n"},
      // A contract's operation renamed: the unchanged client of the old name reaches nothing.
      {"storefront/Services/ICatalogService.cs", "void UpdatePrice", "void SetPrice"},
      // The worker's address of the API gone from both deployments: its unchanged calls of the
      // API are no longer declared.
      {"deploy/k8s/worker.yaml", "http://api.shop.svc.cluster.local:80", "http://nowhere:80"},
      {"docker-compose.yml", "API_URL: http://api:8080", "API_URL: http://nowhere:8080"},
      // An SDK-style project file: the project's services and pages are no longer read.
      {"storefront/Storefront.csproj", "<Project ToolsVersion", "<Project Sdk=\"Microsoft.NET.Sdk.Web\" ToolsVersion"},
      {"mailer/src/extra.js", "", "", true},
      {"web/src/config.ts", "", "", true},
  };
  // Every edit's text is worked out once, from the folder as the edits before it left it.
  std::vector<std::pair<std::string, std::optional<std::string>>> writes;  // path, text (none: removed)
  {
    std::map<std::string, std::optional<std::string>> now;
    for (const Edit& e : edits) {
      if (!now.contains(e.path)) {
        std::string text = read(e.path);
        now[e.path] = fs::exists(root / e.path) ? std::optional(text) : std::nullopt;
      }
      std::optional<std::string>& text = now[e.path];
      if (e.remove) {
        text.reset();
      } else if (e.from.empty()) {
        text = e.to + text.value_or("");
      } else {
        ASSERT_TRUE(text && text->find(e.from) != std::string::npos) << e.path << ": " << e.from;
        text->replace(text->find(e.from), e.from.size(), e.to);
      }
      writes.emplace_back(e.path, text);
    }
  }
  auto apply = [&](const std::pair<std::string, std::optional<std::string>>& w) {
    if (!w.second) {
      fs::remove(root / w.first);
      return;
    }
    fs::create_directories((root / w.first).parent_path());
    std::ofstream(root / w.first, std::ios::binary | std::ios::trunc) << *w.second;
  };

  // The cold maps first, from a copy of the sample that the edits change one after another.
  std::vector<std::string> cold;
  {
    TempDir other("edits-cold");
    fs::copy(root, other.path / "shop", fs::copy_options::recursive);
    const fs::path cold_root = other.path / "shop";
    for (const auto& w : writes) {
      if (!w.second) {
        fs::remove(cold_root / w.first);
      } else {
        fs::create_directories((cold_root / w.first).parent_path());
        std::ofstream(cold_root / w.first, std::ios::binary | std::ios::trunc) << *w.second;
      }
      forget_rescans();
      auto scan = discover(cold_root, Keep::nothing);
      ASSERT_TRUE(scan) << scan.error().display();
      cold.push_back(scan->graph.to_json());
    }
  }
  // The target's name is that of its folder, the same in both copies.
  forget_rescans();
  auto first = discover_shared(root, Observer::silent());
  ASSERT_TRUE(first) << first.error().display();
  std::string last = first->graph->to_json();
  for (size_t i = 0; i < writes.size(); ++i) {
    apply(writes[i]);
    auto rescanned = discover_shared(root, Observer::silent());
    ASSERT_TRUE(rescanned) << rescanned.error().display();
    const std::string warm = rescanned->graph->to_json();
    EXPECT_EQ(warm, cold[i]) << "after editing " << writes[i].first << " (edit " << i << ")";
    EXPECT_NE(warm, last) << writes[i].first;
    last = warm;
  }
  forget_rescans();
}

// Edits that keep every path in its place but change what a unit is: an entry point that
// appears, moves or goes, a requirements list that becomes a compiled one, a project renamed.
// Each rescan over what the scan before kept gives the map of a cold scan.
TEST(Scan, EditsOfEntryPointsAndManifestsInPlaceGiveTheMapsOfColdScans) {
  TempDir dir("in-place");
  dir.write("svc/pyproject.toml", "[project]\nname = \"svc\"\n");
  dir.write("svc/requirements.txt", "requests==2.0\n");
  dir.write("svc/app.py", "x = 1\n");
  dir.write("cli/go.mod", "module example.com/cli\n");
  dir.write("cli/main.go", "package main\n\nfunc main() {}\n");
  const std::vector<std::pair<std::string, std::string>> edits = {
      {"svc/app.py", "x = 1\n\nif __name__ == \"__main__\":\n    x = 2\n"},
      {"svc/app.py", "if __name__ == \"__main__\":\n    x = 2\n"},
      {"cli/main.go", "package cli\n\nfunc main() {}\n"},
      {"svc/requirements.txt", "# autogenerated by pip-compile\nrequests==2.0\n"},
      {"svc/pyproject.toml", "[project]\nname = \"service\"\n"},
  };
  forget_rescans();
  auto first = discover_shared(dir.path, Observer::silent());
  ASSERT_TRUE(first) << first.error().display();
  std::string last = first->graph->to_json();
  for (const auto& [path, text] : edits) {
    dir.write(path, text);
    auto rescanned = discover_shared(dir.path, Observer::silent());
    ASSERT_TRUE(rescanned) << rescanned.error().display();
    const std::string warm = rescanned->graph->to_json();
    forget_rescans();
    auto cold = discover(dir.path, Keep::nothing);
    ASSERT_TRUE(cold) << cold.error().display();
    EXPECT_EQ(warm, cold->graph.to_json()) << path;
    EXPECT_NE(warm, last) << path;
    last = warm;
    // A scan that keeps what it made, so that the next edit rescans over it as a server would.
    ASSERT_TRUE(discover_shared(dir.path, Observer::silent()));
  }
  forget_rescans();
}

// Every fixture tree of the whole-scan tests, edited a few files at a time (a line added at the
// top, one at the end, a file copied under a new name, a file removed), rescanned over what the
// last rescan kept: each map is that of a cold scan, byte for byte. The file kinds of every
// rule family reach the steps' kept results this way, not only those of the sample.
TEST(Scan, EditsOfEveryFixtureTreeGiveTheMapsOfColdScans) {
  const fs::path fixtures = fs::path(TIRAVELON_SOURCE_DIR) / "tests" / "fixtures";
  std::vector<fs::path> trees;
  for (const auto& entry : fs::recursive_directory_iterator(fixtures)) {
    const std::string name = entry.path().filename().string();
    const std::string suffix = ".expected.json";
    if (!entry.is_regular_file() || !name.ends_with(suffix)) continue;
    fs::path tree = entry.path().parent_path() / name.substr(0, name.size() - suffix.size());
    if (fs::is_directory(tree)) trees.push_back(tree);
  }
  std::sort(trees.begin(), trees.end());
  ASSERT_GE(trees.size(), 10u);
  // The copies are let settle before the first scan, as the files of a checkout have: a rescan
  // then takes back from the last walk every file that the edits leave alone.
  TempDir copies("fixture-edits");
  for (size_t t = 0; t < trees.size(); ++t) {
    fs::create_directories(copies.path / std::to_string(t));
    fs::copy(trees[t], copies.path / std::to_string(t) / trees[t].filename(), fs::copy_options::recursive);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(2100));
  for (size_t t = 0; t < trees.size(); ++t) {
    const fs::path& tree = trees[t];
    const fs::path root = copies.path / std::to_string(t) / tree.filename();
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).generic_string());
    }
    std::sort(files.begin(), files.end());
    // Six edits spread over the files, one kind after another.
    auto edit = [&](const fs::path& at, size_t k) {
      const std::string& file = files[(k * 7919) % files.size()];
      const fs::path path = at / file;
      if (!fs::exists(path)) return;
      std::ifstream in(path, std::ios::binary);
      std::string text(std::istreambuf_iterator<char>(in), {});
      in.close();
      switch (k % 4) {
        case 0: std::ofstream(path, std::ios::binary | std::ios::trunc) << "\n" + text; break;
        case 1: std::ofstream(path, std::ios::binary | std::ios::trunc) << text + "\n"; break;
        case 2: fs::copy_file(path, path.parent_path() / ("copy-" + path.filename().string()), fs::copy_options::overwrite_existing); break;
        default: fs::remove(path); break;
      }
    };
    constexpr size_t EDITS = 6;
    std::vector<std::string> cold;
    {
      TempDir other("fixture-edits-cold");
      const fs::path cold_root = other.path / tree.filename();
      fs::copy(root, cold_root, fs::copy_options::recursive);
      for (size_t k = 0; k < EDITS; ++k) {
        edit(cold_root, k);
        forget_rescans();
        auto scan = discover(cold_root, Keep::nothing);
        ASSERT_TRUE(scan) << scan.error().display();
        cold.push_back(scan->graph.to_json());
      }
    }
    forget_rescans();
    ASSERT_TRUE(discover_shared(root, Observer::silent()));
    for (size_t k = 0; k < EDITS; ++k) {
      edit(root, k);
      auto rescanned = discover_shared(root, Observer::silent());
      ASSERT_TRUE(rescanned) << rescanned.error().display();
      EXPECT_EQ(rescanned->graph->to_json(), cold[k]) << tree.filename() << ", edit " << k << " of "
                                                       << files[(k * 7919) % files.size()];
    }
    forget_rescans();
  }
}

// A server that compares a past revision with its map scans that revision apart: what it keeps
// for the next rescan of its own folder is still there afterwards.
TEST(Scan, AScanApartLeavesWhatIsKeptForTheRescan) {
  TempDir dir("apart");
  dir.write("own/package.json", R"({"name": "own"})");
  dir.write("past/package.json", R"({"name": "past"})");
  forget_rescans();
  auto first = discover_shared(dir.path / "own", Observer::silent());
  ASSERT_TRUE(first) << first.error().display();
  auto past = discover(dir.path / "past", Keep::apart);
  ASSERT_TRUE(past) << past.error().display();
  auto again = discover_shared(dir.path / "own", Observer::silent());
  ASSERT_TRUE(again) << again.error().display();
  EXPECT_EQ(again->graph.get(), first->graph.get());
  // A scan that keeps its map does take the place of the last.
  ASSERT_TRUE(discover_shared(dir.path / "past", Observer::silent()));
  auto own = discover_shared(dir.path / "own", Observer::silent());
  ASSERT_TRUE(own);
  EXPECT_NE(own->graph.get(), first->graph.get());
  forget_rescans();
}

TEST(Scan, CancellationAtEachPointEndsWithCancelled) {
  TempDir dir("cancel");
  dir.write("a.txt", "x");
  // Tests asked: after the repository search, after the walk, then one per stage report.
  for (int after = 0; after < 10; ++after) {
    Recorder rec;
    rec.cancel_after_tests = after;
    Observer obs = rec.observer();
    auto scan = discover_observed(dir.path, obs);
    ASSERT_FALSE(scan) << after;
    EXPECT_TRUE(scan.error().is_cancelled()) << after;
    EXPECT_EQ(scan.error().display(), "analyse annulée");
    EXPECT_EQ(rec.seen.front().step, 0u);
  }
}

TEST(Scan, ACancellationSeenOnceIsNeverForgotten) {
  TempDir dir("latch");
  for (int i = 0; i < 300; ++i) dir.write(fmt::format("f{:03}.txt", i), "x");
  // The observer says true on exactly one of its tests; the scan must still end cancelled,
  // whichever test it was (two during the walk, then one after it and one per stage report).
  int asked_in_full = 0;
  {
    Observer count = Observer::silent();
    count.cancelled = [&] { return ++asked_in_full, false; };
    ASSERT_TRUE(discover_observed(dir.path, count));
  }
  for (int once = 0; once < asked_in_full; ++once) {
    std::atomic<int> asked{0};
    Observer obs = Observer::silent();
    obs.cancelled = [&] { return asked.fetch_add(1) == once; };
    auto scan = discover_observed(dir.path, obs);
    ASSERT_FALSE(scan) << once;
    EXPECT_TRUE(scan.error().is_cancelled()) << once;
  }
}

TEST(Scan, CancelledFromTheStartStillSendsTheStartReport) {
  TempDir dir("cancel0");
  Recorder rec;
  rec.cancel_after_tests = 0;
  Observer obs = rec.observer();
  auto scan = discover_observed(dir.path, obs);
  ASSERT_FALSE(scan);
  EXPECT_EQ(rec.steps(), (std::vector<uint64_t>{0}));
}

TEST(Scan, TargetErrors) {
  auto missing = discover("/nonexistent/tiravelon/target");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().chain().front(), "dossier introuvable : /nonexistent/tiravelon/target");
  EXPECT_GE(missing.error().chain().size(), 2u);

  TempDir dir("file");
  dir.write("f.txt", "x");
  auto file = discover(dir.path / "f.txt");
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().display(), "la cible doit être un dossier : " + fs::canonical(dir.path / "f.txt").string());
}

TEST(Scan, EmptyFolderHasOneRepositoryNode) {
  TempDir dir("empty");
  auto scan = discover(dir.path);
  ASSERT_TRUE(scan);
  ASSERT_EQ(scan->graph.nodes.size(), 1u);
  const Node& repo = scan->graph.nodes[0];
  EXPECT_EQ(repo.type, NodeType::repo);
  EXPECT_EQ(repo.attrs.at("path"), ".");
  EXPECT_EQ(repo.attrs.at("vcs"), "none");
  EXPECT_FALSE(repo.attrs.contains("commit"));
  EXPECT_EQ(scan->stats.repos, 1u);
  EXPECT_EQ(scan->stats.files, 0u);
}

TEST(Scan, FileNodesCarryTheirAttributes) {
  TempDir dir("files");
  dir.write("src/a.go", "package a\n\nfunc A() {}");
  dir.write("README", "");
  auto scan = discover(dir.path);
  ASSERT_TRUE(scan);
  std::string repo = scan->graph.target;
  const Node* go = nullptr;
  for (const Node& n : scan->graph.nodes) {
    if (n.id == file_id(repo, "src/a.go")) go = &n;
  }
  ASSERT_TRUE(go);
  EXPECT_EQ(go->name, "a.go");
  EXPECT_EQ(go->parent, repo_id(repo));
  EXPECT_EQ(go->attrs.at("language"), "go");
  EXPECT_EQ(go->attrs.at("lines"), 3);
  EXPECT_EQ(go->attrs.at("bytes"), 22);
  EXPECT_EQ(go->attrs.at("hash").get<std::string>().size(), 64u);
  // Two scans of the same folder give the same bytes.
  auto again = discover(dir.path);
  ASSERT_TRUE(again);
  EXPECT_EQ(scan->graph.to_json(), again->graph.to_json());
}

TEST(Scan, SwiftHostLineIsThatOfTheFirstMainMarker) {
  // The attribute must open a line to count, but the line cited is the first "@main" anywhere.
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"/// Starts at the @main type below.\n@main\nstruct App {}\n", 1},
      {"struct App {} // @main\n", std::nullopt},
  };
  for (const auto& [text, line] : cases) {
    TempDir dir("swift");
    dir.write("Package.swift", "// swift-tools-version:5.9\nimport PackageDescription\nlet package = Package(name: \"App\")\n");
    dir.write("Sources/App/main.swift", text);
    auto scan = discover(dir.path);
    ASSERT_TRUE(scan);
    const Node* unit = nullptr;
    for (const Node& n : scan->graph.nodes) {
      if (n.id == unit_id(scan->graph.target, ".")) unit = &n;
    }
    ASSERT_TRUE(unit) << text;
    if (!line) {
      EXPECT_FALSE(unit->attrs.contains("host")) << text;
      continue;
    }
    EXPECT_EQ(unit->attrs.at("host"), "swift-main") << text;
    EXPECT_EQ(unit->attrs.at("host_line"), *line) << text;
  }
}

// An edge with only the fields a snapshot reads.
Edge edge(std::string id, EdgeType type, std::string source, std::string target) {
  Edge e;
  e.id = std::move(id);
  e.type = type;
  e.source = std::move(source);
  e.target = std::move(target);
  return e;
}

TEST(Snapshot, GroupsByUnitThenRepository) {
  Graph g = Graph::make("t");
  g.nodes.push_back({"repo:r", NodeType::repo, "r", std::nullopt, {}});
  g.nodes.push_back({"unit:r:a", NodeType::unit, "a", "repo:r", {}});
  g.nodes.push_back({"unit:r:b", NodeType::unit, "b", "repo:r", {}});
  g.nodes.push_back({"file:r:a/1", NodeType::file, "1", "unit:r:a", {}});
  g.nodes.push_back({"file:r:a/2", NodeType::file, "2", "unit:r:a", {}});
  g.nodes.push_back({"file:r:x", NodeType::file, "x", "unit:missing", {}});
  g.edges.push_back(edge("1", EdgeType::imports, "file:r:a/1", "file:r:a/2"));
  g.edges.push_back(edge("2", EdgeType::calls, "unit:r:b", "unit:r:a"));
  g.edges.push_back(edge("3", EdgeType::calls, "file:r:x", "unit:r:a"));
  Progress p = snapshot(g, 5, 3, 30);
  EXPECT_EQ(p.repos, 1u);
  EXPECT_EQ(p.units, 2u);
  EXPECT_EQ(p.links, 3u);
  ASSERT_EQ(p.nodes.size(), 2u);
  EXPECT_EQ(p.nodes[0], (ProgressNode{"a", 2, "r"}));
  EXPECT_EQ(p.nodes[1], (ProgressNode{"b", 0, "r"}));
  using T = std::tuple<uint64_t, uint64_t, uint64_t>;
  EXPECT_EQ(p.pairs, (std::vector<T>{{0, 0, 1}, {1, 0, 1}}));
}

TEST(Snapshot, KeepsSixtyGroupsAndStopsAfterEightAncestors) {
  Graph g = Graph::make("t");
  g.nodes.push_back({"repo:r", NodeType::repo, "r", std::nullopt, {}});
  for (int i = 0; i < 61; ++i) {
    g.nodes.push_back({fmt::format("unit:r:u{:02}", i), NodeType::unit, fmt::format("u{:02}", i), "repo:r", {}});
  }
  // A chain of nine files under u00: the last ones are too deep to count for it.
  std::string parent = "unit:r:u00";
  for (int i = 0; i < 9; ++i) {
    std::string id = fmt::format("file:r:{}", i);
    g.nodes.push_back({id, NodeType::file, id, parent, {}});
    parent = id;
  }
  g.edges.push_back(edge("e", EdgeType::calls, "unit:r:u01", "unit:r:u60"));
  Progress p = snapshot(g, 3, 0, 0);
  ASSERT_EQ(p.nodes.size(), 60u);
  EXPECT_EQ(p.nodes[0].name, "u00");
  EXPECT_EQ(p.nodes[0].weight, 7u);  // files 0..6 reach the unit within eight nodes looked at
  EXPECT_TRUE(p.pairs.empty());     // u60 is not shown
}

TEST(Scan, LiveObserversGetAGraphWithoutUnresolvedItems) {
  TempDir dir("live");
  dir.write("a.py", "print(1)\n");
  Recorder rec;
  Observer obs = rec.observer(true);
  auto scan = discover_observed(dir.path, obs);
  ASSERT_TRUE(scan);
  EXPECT_FALSE(scan->graph.unresolved.empty());  // the Python file lies outside every unit
  for (const Progress& p : rec.seen) {
    EXPECT_EQ(p.graph.has_value(), p.step >= 3 && p.total == 0) << p.step;  // parse reports carry none
    if (p.graph) {
      EXPECT_TRUE(p.graph->unresolved.empty());
    }
  }
}

}  // namespace
}  // namespace tiravelon::discover
