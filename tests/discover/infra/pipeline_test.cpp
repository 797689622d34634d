// CI pipeline files: which tokens of commands and path settings reach a unit, and the tool,
// stage and position each link carries.
#include <gtest/gtest.h>

#include "run.hpp"

namespace tiravelon::infra {
namespace {

using services::Source;
using services::UnitInfo;
using testing::strings;
using testing::unit;

struct Seen {
  std::string to;
  std::vector<std::string> tools;
  std::vector<std::string> stages;
  std::vector<std::string> via;
  std::vector<Place> evidence;
  friend bool operator==(const Seen&, const Seen&) = default;
};

std::ostream& operator<<(std::ostream& os, const Seen& s) {
  os << s.to << " tools=";
  for (auto& t : s.tools) os << t << ",";
  os << " stages=";
  for (auto& t : s.stages) os << t << ",";
  os << " via=";
  for (auto& t : s.via) os << t << ",";
  os << " at=";
  for (auto& p : s.evidence) os << p.line << ":" << p.column << ",";
  return os;
}

// The links of one CI file (source 0) over a repository holding the given scanned paths.
std::vector<Seen> read_ci(std::string path, std::string text, const std::vector<UnitInfo>& units,
                          std::vector<std::string> scanned) {
  std::vector<Source> sources = {{"r", path, text, 0}};
  for (const std::string& p : scanned) sources.push_back({"r", p, "x", 0});
  Ctx ctx;
  ctx.sources = sources;
  ctx.units = units;
  Pending pending;
  pipeline(ctx, pending, 0);
  std::move(pending).flush(ctx);
  std::vector<Seen> out;
  for (const Link& l : ctx.links) {
    EXPECT_EQ(l.from, "file:r:" + path);
    EXPECT_EQ(l.rule, "ci.path@1");
    out.push_back({l.to, strings(l, "tools"), strings(l, "stages"), strings(l, "via"), l.evidence});
  }
  return out;
}

const std::vector<UnitInfo> UNITS = {unit("r", ""),         unit("r", "src/api"), unit("r", "crates/core"),
                                     unit("r", "web"),      unit("r", "services/orders"),
                                     unit("r", "src/Api", 0, false, {"Api"}),
                                     unit("r", "tests/orders", 0, false, {"Orders.Tests"}),
                                     unit("r", "deploy")};
const std::vector<std::string> SCANNED = {"src/api/main.go",        "web/package.json", "services/orders/x.cs",
                                          "src/Api/Api.csproj",     "tests/orders/Orders.Tests.csproj",
                                          "deploy/k8s.yaml",        "src/lib/x.go", "README.md", "crates/core/Cargo.toml"};

TEST(CiPipelines, GithubStepsTokensToolsAndStages) {
  std::string text =
      "on:\n"
      "  push:\n"
      "    paths:\n"
      "      - services/orders/**\n"
      "    paths-ignore:\n"
      "      - web/**\n"
      "jobs:\n"
      "  b:\n"
      "    steps:\n"
      "      - name: Build API\n"
      "        run: cd src/api && dotnet publish -c Release\n"
      "      - run: npm --prefix web run build && docker build web\n"
      "      - name: Unit\n"
      "        working-directory: ./web\n"
      "        script: cd deploy\n"
      "      - run: cargo build --manifest-path crates/core/Cargo.toml # cd src/api\n"
      "      - run: |\n"
      "          dotnet build src/Api/Api.csproj\n"
      "          dotnet test **/Orders.Tests.csproj\n"
      "          go test src/*/bin ${X}/web $(pwd)/web http://web/x ../web src/-x {{web}}/y\n";
  auto got = read_ci(".github/workflows/ci.yml", text, UNITS, SCANNED);
  std::vector<Seen> want = {
      // "cargo build" also holds "go ": the cargo row is tried first.
      {"unit:r:crates/core", {"cargo"}, {"build"}, {"crates/core/Cargo.toml"}, {{0, 16, 42}}},
      {"unit:r:services/orders", {}, {"trigger"}, {"services/orders/**"}, {{0, 4, 9}}},
      // The block's text holds "test": every token of it is staged "test".
      {"unit:r:src/Api", {"dotnet"}, {"test"}, {"src/Api/Api.csproj"}, {{0, 18, 24}}},
      {"unit:r:src/api", {"dotnet"}, {"deploy"}, {"src/api"}, {{0, 11, 17}}},
      {"unit:r:tests/orders", {"dotnet"}, {"test"}, {"**/Orders.Tests.csproj"}, {{0, 19, 23}}},
      // Only the web after "--prefix" counts; the docker row comes before npm in the table.
      {"unit:r:web", {"docker"}, {"build"}, {"web", "./web"}, {{0, 12, 27}, {0, 14, 28}}},
  };
  EXPECT_EQ(got, want);
}

TEST(CiPipelines, GitlabKeysIgnoreRunAndFoldedScalarsKeepTheirOwnPlace) {
  std::string text =
      "build:\n"
      "  image: golang\n"
      "  script:\n"
      "    - cd src/api\n"
      "  run: cd web\n"
      "test:\n"
      "  script: echo one\n"
      "    two\n"
      "    cd web\n"
      "  only:\n"
      "    changes:\n"
      "      - web/**\n";
  auto got = read_ci(".gitlab-ci.yml", text, UNITS, SCANNED);
  std::vector<Seen> want = {
      {"unit:r:src/api", {"go"}, {"build"}, {"src/api"}, {{0, 4, 10}}},
      // The folded command has no line break left: its token takes the scalar's own place.
      {"unit:r:web", {}, {"build", "trigger"}, {"web", "web/**"}, {{0, 7, 11}, {0, 12, 9}}},
  };
  EXPECT_EQ(got, want);
}

TEST(CiPipelines, PathsOutsideUnitsOrUnscannedGiveNothing) {
  std::string text =
      "steps:\n"
      "  - script: cd src/lib && cd README.md && cd nothere && cd .github/x && cd web\n"
      "    task: Build pipeline\n"
      "  - script: pip install -r web/requirements.txt\n"
      "  - task: x\n"
      "    inputs:\n"
      "      projects: '**/Api.csproj'\n";
  auto got = read_ci("azure-pipelines.yml", text, UNITS, SCANNED);
  // src/lib lies under no unit but the root; README.md only under the root; web/requirements.txt
  // is not scanned; the project pattern names the one unit listing Api.
  std::vector<Seen> want = {
      {"unit:r:src/Api", {}, {"build"}, {"**/Api.csproj"}, {{0, 7, 18}}},
      {"unit:r:web", {"python"}, {"build"}, {"web"}, {{0, 2, 76}}},  // "pip" of "pipeline"
  };
  EXPECT_EQ(got, want);
}

TEST(CiPipelines, CrlfFileGivesTheSameLinks) {
  std::string text =
      "jobs:\n  a:\n    steps:\n      - run: |\n          cd web # go\n          helm upgrade x deploy/k8s.yaml\n";
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  auto lf = read_ci(".github/workflows/a.yml", text, UNITS, SCANNED);
  EXPECT_EQ(lf.size(), 2u);
  EXPECT_EQ(read_ci(".github/workflows/a.yml", crlf, UNITS, SCANNED), lf);
}

}  // namespace
}  // namespace tiravelon::infra
