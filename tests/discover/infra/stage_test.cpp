// The stage's dispatch and its Dockerfile, Helm template, compose and skaffold readers, on small
// in-memory source lists.
#include <gtest/gtest.h>

#include "run.hpp"

namespace tiravelon::infra {
namespace {

using services::Source;
using services::UnitInfo;
using testing::run;
using testing::strings;
using testing::unit;

// Feeds short source texts and unit lists to run, which fills the image index before the stage
// extracts, then compares the links and unresolved images left in the context. Want describes one
// expected link and expect_links checks a whole list by position, so the order of links is part of
// each expectation. A Place reads as source index, line and column, with line and column counted
// from 1. The index points into the test's own source list, so inserting a source shifts the
// expected places of those after it.
struct Want {
  std::string from;
  std::string to;
  std::string_view rule;
  Confidence confidence;
  Place at;
  std::vector<std::string> via;
};

// The size check has to be fatal because the loop uses one index for both lists. An extra link
// therefore fails a test as surely as a missing one, which is how sources expected to give nothing
// are covered.
void expect_links(const Ctx& ctx, const std::vector<Want>& want) {
  ASSERT_EQ(ctx.links.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const Link& l = ctx.links[i];
    EXPECT_EQ(l.kind, EdgeType::deploys) << i;
    EXPECT_EQ(l.from, want[i].from) << i;
    EXPECT_EQ(l.to, want[i].to) << i;
    EXPECT_EQ(l.rule, want[i].rule) << i;
    EXPECT_EQ(l.confidence, want[i].confidence) << i;
    // Comparing with a one-element list also requires that the link cites exactly one place.
    EXPECT_EQ(l.evidence, std::vector<Place>{want[i].at}) << i;
    // strings returns an empty list for a missing attribute, so an empty via here matches both a
    // missing and an empty one.
    EXPECT_EQ(strings(l, "via"), want[i].via) << i;
  }
}

TEST(Dockerfiles, NamesBaseImagesAndFolders) {
  // One unit for each folder, so the unit a link reaches shows which folder its Dockerfile was
  // assigned to. Nothing may reach r:e, whose file lies one folder too deep.
  std::vector<UnitInfo> units = {unit("r", "a"), unit("r", "b"), unit("r", "c"), unit("r", "d"), unit("r", "e")};
  std::vector<Source> sources = {
      {"r", "a/Dockerfile.prod", "FROM node:20 AS build\nRUN make\nfrom --platform=linux/amd64 nginx:1.27\n", 0},
      {"r", "b/b.dockerfile", "RUN true\n", 0},
      {"r", "c/Containerfile", "FROM alpine\n", 0},
      {"r", "d/dockerfile.yaml", "FROM busybox\n", 0},
      {"r", "e/docker/Dockerfile", "FROM alpine\n", 0},  // below the unit's root folder
  };
  Ctx ctx = run(sources, units);
  expect_links(ctx, {
                        {"file:r:a/Dockerfile.prod", "unit:r:a", "docker.dockerfile@1", Confidence::haute, {0, 3, 29}, {"nginx:1.27"}},
                        {"file:r:b/b.dockerfile", "unit:r:b", "docker.dockerfile@1", Confidence::haute, {1, 1, 1}, {}},
                        {"file:r:c/Containerfile", "unit:r:c", "docker.dockerfile@1", Confidence::haute, {2, 1, 6}, {"alpine"}},
                        {"file:r:d/dockerfile.yaml", "unit:r:d", "docker.dockerfile@1", Confidence::haute, {3, 1, 6}, {"busybox"}},
                    });
  // The list comparison above cannot tell a missing via from an empty one, so its absence is
  // checked here.
  EXPECT_FALSE(ctx.links[1].attrs.contains("via"));
  EXPECT_EQ(strings(ctx.links[0], "tools"), std::vector<std::string>{"docker"});
  EXPECT_EQ(strings(ctx.links[0], "stages"), std::vector<std::string>{"build"});
}

TEST(Dockerfiles, DotnetProgramWinsWhenOneUnitListsIt) {
  // Orders.Api is listed by a single unit and Shared by two. The unit deploy lists no project and
  // can be reached only through the folder of the Dockerfiles.
  std::vector<UnitInfo> units = {unit("r", "deploy"), unit("r", "src/Orders", 0, false, {"Orders.Api"}),
                                 unit("r", "src/A", 0, false, {"Shared"}), unit("r", "src/B", 0, false, {"Shared"})};
  std::vector<Source> sources = {
      {"r", "deploy/Dockerfile", "FROM mcr/aspnet:8\nENTRYPOINT [\"dotnet\", \"Orders.Api.dll\"]\n", 0},
      {"r", "deploy/Dockerfile.shared", "FROM mcr/aspnet:8\nCMD dotnet /app/Shared.dll\n", 0},
  };
  Ctx ctx = run(sources, units);
  expect_links(ctx, {
                        {"file:r:deploy/Dockerfile", "unit:r:src/Orders", "docker.dockerfile@1", Confidence::haute, {0, 2, 24}, {"Orders.Api.dll"}},
                        // Two units list Shared: the Dockerfile falls back to the folder it lies in.
                        {"file:r:deploy/Dockerfile.shared", "unit:r:deploy", "docker.dockerfile@1", Confidence::haute, {1, 1, 6}, {"mcr/aspnet:8"}},
                    });
}

TEST(ComposeAndSkaffold, BuildContextsNameUnitFolders) {
  std::vector<UnitInfo> units = {unit("r", ""), unit("r", "api"), unit("r", "web")};
  // Only sources 0 and 3 give links. In source 0, web has a dockerfile but no context and db has
  // just an image, so neither counts. Source 1 gives nothing although ../../api does lead from
  // deploy/templates to api, and source 2 gives nothing with its braces in a quoted label. The
  // skaffold artifact api has no context and is left out too.
  std::vector<Source> sources = {
      {"r", "docker-compose.yml",
       "services:\n  root:\n    build: .\n  api:\n    build:\n      context: ./api\n  web:\n    build:\n"
       "      dockerfile: web/Dockerfile\n  db:\n    image: postgres\n",
       0},
      {"r", "deploy/templates/compose.yaml", "services:\n  api:\n    build: ../../api\n", 0},
      {"r", "compose.override.yml", "services:\n  web:\n    build: ./web\n    labels: [\"{{x}}\"]\n", 0},
      {"r", "skaffold.yaml",
       "build:\n  artifacts:\n    - image: web\n      context: web\n    - image: api\n", 0},
      {"r", ".github/workflows/docker-compose.yml", "services:\n  api:\n    build: ./api\n", 0},
  };
  Ctx ctx = run(sources, units);
  expect_links(ctx, {
                        {"file:r:docker-compose.yml", "unit:r:.", "compose.build@1", Confidence::haute, {0, 3, 12}, {"."}},
                        {"file:r:docker-compose.yml", "unit:r:api", "compose.build@1", Confidence::haute, {0, 6, 16}, {"./api"}},
                        {"file:r:skaffold.yaml", "unit:r:web", "skaffold.artifact@1", Confidence::haute, {3, 4, 16}, {"web"}},
                    });
  EXPECT_EQ(strings(ctx.links[0], "tools"), std::vector<std::string>{"docker-compose"});
  EXPECT_EQ(strings(ctx.links[2], "tools"), std::vector<std::string>{"skaffold"});
}

// A chart with values, a nested chart, and images that render, fall back or cannot be settled.
std::vector<Source> chart_sources(std::string_view eol) {
  // Ends each line, the last included, with the given line ending, so line numbers are the same
  // for both endings.
  auto lines = [&](std::initializer_list<std::string_view> ls) {
    std::string out;
    for (std::string_view l : ls) out += std::string(l) + std::string(eol);
    return out;
  };
  // The sources refer to these strings after the function has returned, hence static. The next
  // call replaces the strings, so a returned list may be used only until then.
  static std::vector<std::string> texts;
  texts = {
      lines({"name: shop"}),
      lines({"image:", "  repository: registry.local/shop/api", "  tag: \"\"", "worker: {image: worker}"}),
      lines({"spec:", "  containers:", "    - image: \"{{ .Values.image.repository }}:{{ .Values.image.tag }}\"",
             "    - image: {{ .Values.missing | default .Chart.AppVersion }}",
             "    - image: {{ .Values.nope | default \"web\" }}",
             "    - image: worker # pinned",
             "      name: x",
             "  image: {{ .Values.worker.image }}"}),
      lines({"name: inner"}),
      lines({"image: {{ .Values.image.repository }}"}),
  };
  // The orphan shares its text with the inner chart's template. One is reported and the other is
  // not, so the difference comes from the path alone.
  return {
      {"r", "charts/shop/Chart.yaml", texts[0], 0},
      {"r", "charts/shop/values.yaml", texts[1], 0},
      {"r", "charts/shop/templates/deploy.yaml", texts[2], 0},
      {"r", "charts/shop/charts/inner/Chart.yaml", texts[3], 0},
      {"r", "charts/shop/charts/inner/templates/x.yaml", texts[4], 0},
      {"r", "other/templates/orphan.yaml", texts[4], 0},
  };
}

// The units carry a Dockerfile and are found by image name. For example, registry.local/shop/api:
// with its empty tag still leads to the folder api. The via keeps the expression as written,
// including its quotes, and not the rendered image.
TEST(HelmTemplates, ValuesDefaultsAndUnsettledImages) {
  std::vector<UnitInfo> units = {unit("r", "api", 0, true), unit("r", "web", 0, true), unit("r", "worker", 0, true)};
  // Both line endings must give identical places and texts, so no carriage return may end up in a
  // via or a detail.
  for (std::string_view eol : {"\n", "\r\n"}) {
    std::vector<Source> sources = chart_sources(eol);
    Ctx ctx = run(sources, units);
    SCOPED_TRACE(eol == "\n" ? "LF" : "CRLF");
    // The image "…/api:" (empty tag) runs api; "worker # pinned" keeps its comment and runs nothing.
    expect_links(ctx, {
                          {"file:r:charts/shop/templates/deploy.yaml", "unit:r:api", "helm.image@1", Confidence::moyenne, {2, 3, 14},
                           {"\"{{ .Values.image.repository }}:{{ .Values.image.tag }}\""}},
                          {"file:r:charts/shop/templates/deploy.yaml", "unit:r:web", "helm.image@1", Confidence::moyenne, {2, 5, 14},
                           {"{{ .Values.nope | default \"web\" }}"}},
                          {"file:r:charts/shop/templates/deploy.yaml", "unit:r:worker", "helm.image@1", Confidence::moyenne, {2, 8, 10},
                           {"{{ .Values.worker.image }}"}},
                      });
    EXPECT_EQ(strings(ctx.links[0], "stages"), std::vector<std::string>{"deploy"});
    // The nested chart has no values: its template cannot be rendered. The orphan has no chart.
    ASSERT_EQ(ctx.unresolved.size(), 2u);
    EXPECT_EQ(ctx.unresolved[0].kind, "helm-image");
    // Neither side of this expression settles: the values have no key missing, and the default is
    // another reference instead of a quoted text such as "web".
    EXPECT_EQ(ctx.unresolved[0].detail, "{{ .Values.missing | default .Chart.AppVersion }}");
    EXPECT_EQ(ctx.unresolved[0].evidence, (Place{2, 4, 14}));
    // The outer chart's values do define image.repository, so this entry also shows that they are
    // not handed down to the nested chart.
    EXPECT_EQ(ctx.unresolved[1].detail, "{{ .Values.image.repository }}");
    EXPECT_EQ(ctx.unresolved[1].evidence, (Place{4, 1, 8}));
  }
}

}  // namespace
}  // namespace tiravelon::infra

namespace tiravelon::infra {
namespace {

// Nesting far beyond what any chart or pipeline needs makes the file unreadable, not the scan crash.
TEST(InfraStage, DeeplyNestedYamlIsPassedOver) {
  // Two shapes of depth are covered: 100000 brackets opened on one line here, and 1000 block maps
  // below, each indented one space more than its parent.
  std::string deep = "a: " + std::string(100000, '[') + std::string(100000, ']') + "\n";
  std::string deep_map;
  for (size_t i = 0; i < 1000; ++i) deep_map += std::string(i, ' ') + "k:\n";
  // Needs a name of its own: a temporary joined inside the source list would be gone before run
  // reads it.
  const std::string ci_text = deep + "run: cd api\n";  // sources only borrow their texts
  std::vector<UnitInfo> units = {unit("r", "api", 0, true)};
  std::vector<Source> sources = {
      {"r", ".github/workflows/ci.yml", ci_text, 0},
      {"r", "chart/Chart.yaml", "name: c\n", 0},
      {"r", "chart/values.yaml", deep, 0},
      {"r", "chart/templates/a.yaml", "image: {{ .Values.a }}\n", 0},
      {"r", "docker-compose.yml", deep_map, 0},
      {"r", "api/package.json", "{}", 0},
  };
  Ctx ctx = run(sources, units);
  // Unreadable workflow, compose and values files give no link, and the template's image stays
  // unsettled because .Values.a cannot be looked up.
  EXPECT_TRUE(ctx.links.empty());
  ASSERT_EQ(ctx.unresolved.size(), 1u);  // the values could not be read
  EXPECT_EQ(ctx.unresolved[0].kind, "helm-image");
}

}  // namespace
}  // namespace tiravelon::infra
