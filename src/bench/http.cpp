// The HTTP routes each covered unit exposes, against the route tables that framework tools
// exported (OpenAPI documents, Django's URL resolver).

#include <fmt/format.h>

#include "bench/corpus.hpp"
#include "core/routes.hpp"

namespace tiravelon::bench {

namespace {

/// Most routes one endpoint name stands for: each optional part doubles them, and a name with
/// dozens of them is no route anyone wrote.
constexpr size_t MAX_VARIANTS = 1024;

// `covered` lists the units whose routes the oracle knows, in the same ids as edge sources; it is
// required, while `tools` may be missing.
struct RouteOracleMeta {
  std::vector<std::string> covered;
  std::vector<std::string> tools;
};

using Pair = std::pair<std::string, std::string>;

}  // namespace

// Merges the route tables of both oracles, then compares (unit, route) pairs. Routes from either
// side pass through `canonical_route`, so both are compared in the same form.
Result<std::optional<RouteScore>> http_score(const Graph& graph, const std::filesystem::path& corpus,
                                             std::string_view name) {
  std::set<Pair> truth;
  std::set<std::string> covered;
  std::vector<std::string> tools;
  for (std::string_view key : {"openapi", "django"}) {
    const auto lines = oracle_file(corpus, name, fmt::format(".{}.jsonl", key));
    // Each oracle is optional, but once its line file exists, a failure to read it or its meta
    // document ends the whole score with an error.
    if (!records::present(lines)) continue;
    auto meta = records::read_document<RouteOracleMeta>(
        oracle_file(corpus, name, fmt::format(".{}.meta.json", key)), "RouteOracleMeta", [](RouteOracleMeta& m) {
          return std::array<records::Field, 2>{{{"covered", true, &m.covered}, {"tools", false, &m.tools}}};
        });
    if (!meta) return std::unexpected(std::move(meta.error()));
    covered.insert(meta->covered.begin(), meta->covered.end());
    tools.insert(tools.end(), meta->tools.begin(), meta->tools.end());
    auto read = records::read_records<TruthLink>(lines, "OracleLink", link_fields);
    if (!read) return std::unexpected(std::move(read.error()));
    for (const TruthLink& l : *read) truth.emplace(l.source, canonical_route(l.target));
  }
  // No covered unit means nothing can be judged, so there is no score rather than a zero one.
  if (covered.empty()) return std::optional<RouteScore>{};

  std::map<std::string_view, std::string_view> names;
  for (const Node& n : graph.nodes) names.emplace(n.id, n.name);
  std::set<Pair> predicted;
  for (const Edge& e : graph.edges) {
    // Routes of units outside `covered` are skipped, since the oracle's silence about them would
    // otherwise count as false positives.
    if (e.type != EdgeType::exposes || !covered.contains(e.source)) continue;
    if (e.target.find(":http:") == std::string::npos) continue;
    auto it = names.find(e.target);
    if (it == names.end()) continue;
    // One endpoint can add several pairs: a name with two optional parts stands for up to four
    // routes, and variants with the same canonical form merge.
    for (const std::string& variant : route_variants(it->second, MAX_VARIANTS)) {
      predicted.emplace(e.source, canonical_route(variant));
    }
  }

  uint64_t tp = 0;
  for (const Pair& p : predicted) tp += truth.contains(p) ? 1 : 0;
  RouteScore out;
  out.score = measured_score(truth.size(), predicted.size(), tp, predicted.size() - tp, true,
                             fmt::format("oracle ({}, table de routes du framework ; {} unité(s))", joined(tools, ", "),
                                         covered.size()));
  // Moved only now, because the truth text above still needs its size.
  out.covered = std::move(covered);
  return std::optional<RouteScore>(std::move(out));
}

}  // namespace tiravelon::bench
