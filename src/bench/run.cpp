// The benchmark driver: for each source of the corpus, one scan of its checkout, its ground
// truth, and the scorers in a fixed order. Between the scorers the links a dedicated score has
// measured leave the graph, so that the generic comparison, last, counts each link once.

#include <fmt/format.h>

#include "bench/bench.hpp"
#include "discover/scan.hpp"
#include "platform/system.hpp"

namespace tiravelon::bench {

namespace {

/// The client-call rules, whose links never reach the generic comparison.
constexpr std::string_view CLIENT_CALL_RULES[] = {"spring.gateway-route@1", "grpc.client-stub@1",
                                                  "http.route-match@1", "wcf.client-proxy@1",
                                                  "spring.feign-client@1"};

// An edge without a rule matches none.
bool has_rule(const Edge& e, std::string_view rule) { return e.rule && *e.rule == rule; }

/// The rows of one source.
Result<Rows> score_source(const std::filesystem::path& corpus, const Source& source) {
  // Scores one checkout and returns its rows, or the first error met. The order of the steps
  // matters: a scorer must run before the links it measures are erased, and score must run after
  // those erasures.
  const std::filesystem::path checkout = corpus / ".cache" / source.name;
  std::error_code ec;
  if (!std::filesystem::is_directory(checkout, ec) || ec) {
    return fail("{} absent : lancer corpus/fetch.sh", platform::to_utf8(checkout));
  }
  auto scanned = discover::discover_observed(checkout, discover::Observer::silent());
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  // A reference into the scan result, so the erasures below change the one graph that the later
  // scorers receive.
  Graph& graph = scanned->graph;

  auto truth = ground_truth(corpus, source.name);
  if (!truth) return std::unexpected(std::move(truth.error()));

  auto csharp = csharp_score(graph, corpus, source.name);
  if (!csharp) return std::unexpected(std::move(csharp.error()));
  // The result has two levels: an error ends the source, while an empty optional means there is no
  // dedicated score. In that second case the links stay and the generic comparison counts them.
  if (*csharp) std::erase_if(graph.edges, [](const Edge& e) { return has_rule(e, "csharp.name-lookup@1"); });

  auto clients = client_scores(graph, corpus, source.name);
  if (!clients) return std::unexpected(std::move(clients.error()));
  // Unlike the C# and database links, these go whether or not client_scores returned a row.
  std::erase_if(graph.edges, [](const Edge& e) {
    return std::ranges::any_of(CLIENT_CALL_RULES, [&](std::string_view r) { return has_rule(e, r); });
  });

  auto db = db_score(graph, corpus, source.name);
  if (!db) return std::unexpected(std::move(db.error()));
  if (*db) std::erase_if(graph.edges, [](const Edge& e) { return has_rule(e, "dotnet.connection-string@1"); });

  auto http = http_score(graph, corpus, source.name);
  if (!http) return std::unexpected(std::move(http.error()));
  if (*http) {
    // Narrower than a test on the type: an exposes link is dropped when its source is covered by
    // the HTTP score and its target contains ":http:". Other exposes links remain for the generic
    // comparison.
    const std::set<std::string>& covered = (*http)->covered;
    std::erase_if(graph.edges, [&](const Edge& e) {
      return e.type == EdgeType::exposes && covered.contains(e.source) && e.target.find(":http:") != std::string::npos;
    });
  }

  auto flows = flow_scores(graph, corpus, source.name);
  if (!flows) return std::unexpected(std::move(flows.error()));

  // flow_scores and infra_anchor both run before the next erasure, which takes the deploys and
  // flow links out of the graph.
  auto anchor = infra_anchor(graph, checkout);
  std::erase_if(graph.edges, [](const Edge& e) {
    return e.type == EdgeType::deploys || e.attrs.contains("flow") || has_rule(e, "flow.topic-pairing@1");
  });

  // Sees only what the erasures left. Dedicated rows are put in afterwards with insert_or_assign,
  // so they replace a generic row of the same label.
  Rows rows = score(graph, truth->links, source.closed);
  for (auto& [label, s] : *clients) rows.insert_or_assign(label, std::move(s));
  if (*http) rows.insert_or_assign("exposes (HTTP)", std::move((*http)->score));
  if (*csharp) rows.insert_or_assign("imports (C#)", std::move(**csharp));
  if (*db) rows.insert_or_assign("uses (base de données)", std::move(**db));
  // A description replaces the truth text of rows present at this point; one whose label has no
  // row is ignored. Rows added further down keep the text their own scorer gave.
  for (auto& [label, text] : truth->descriptions) {
    if (auto it = rows.find(label); it != rows.end()) it->second.truth = std::move(text);
  }

  // These two scorers receive the reduced graph, without the links erased above.
  auto judged = verdicts(graph, corpus, source.name);
  if (!judged) return std::unexpected(std::move(judged.error()));
  auto smells = smell_scores(graph, corpus, source.name);
  if (!smells) return std::unexpected(std::move(smells.error()));
  // Later insertions win when labels meet: verdicts, then smells, flows and the anchor.
  for (auto& [label, s] : *judged) rows.insert_or_assign(label, std::move(s));
  for (auto& [label, s] : *smells) rows.insert_or_assign(std::move(label), std::move(s));
  for (auto& [label, s] : *flows) rows.insert_or_assign(std::move(label), std::move(s));
  if (anchor) rows.insert_or_assign(std::move(anchor->first), std::move(anchor->second));
  return rows;
}

}  // namespace

// Stops at the first source that fails and returns no partial results, so a single absent checkout
// fails the whole run. Should a name occur twice, the later rows replace the earlier ones.
Result<Results> run(const std::filesystem::path& corpus) {
  auto text = read_corpus_file(corpus / "sources.toml");
  if (!text) return std::unexpected(std::move(text.error()).context("corpus/sources.toml"));
  auto sources = parse_sources(*text);
  if (!sources) return std::unexpected(std::move(sources.error()));
  Results results;
  for (const Source& source : *sources) {
    auto rows = score_source(corpus, source);
    if (!rows) return std::unexpected(std::move(rows.error()));
    results.insert_or_assign(source.name, std::move(*rows));
  }
  return results;
}

}  // namespace tiravelon::bench
