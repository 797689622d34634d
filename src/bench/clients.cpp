// Client calls per extractor rule, compared as (calling container, called node) pairs. Only the
// gRPC stubs have an oracle: the client spans recorded at run time.

#include "bench/corpus.hpp"

namespace tiravelon::bench {

namespace {

struct ClientRule {
  std::string_view rule;
  std::string_view label;
  bool has_oracle;
};

constexpr ClientRule CLIENT_RULES[] = {
    {"grpc.client-stub@1", "calls (méthode gRPC)", true},
    {"http.route-match@1", "calls (route HTTP)", false},
    {"spring.gateway-route@1", "calls (route HTTP via passerelle)", false},
    {"spring.feign-client@1", "calls (route HTTP d'un client Feign)", false},
    {"wcf.client-proxy@1", "calls (opération WCF)", false},
};

using Pair = std::pair<std::string, std::string>;

}  // namespace

Result<Rows> client_scores(const Graph& graph, const std::filesystem::path& corpus, std::string_view name) {
  std::map<std::string_view, std::string_view> parents;
  for (const Node& n : graph.nodes) {
    if (n.parent) parents.emplace(n.id, *n.parent);
  }
  const auto oracle = oracle_file(corpus, name, ".clientcalls.jsonl");
  Rows rows;
  for (const ClientRule& r : CLIENT_RULES) {
    std::set<Pair> predicted;
    for (const Edge& e : graph.edges) {
      if (e.rule != r.rule) continue;
      if (auto it = parents.find(e.source); it != parents.end()) predicted.emplace(it->second, e.target);
    }
    std::set<Pair> truth;
    if (r.has_oracle && records::present(oracle)) {
      auto read = records::read_records<TruthLink>(oracle, "OracleLink", link_fields);
      if (!read) return std::unexpected(std::move(read.error()));
      for (TruthLink& l : *read) truth.emplace(std::move(l.source), std::move(l.target));
    }
    if (predicted.empty() && truth.empty()) continue;
    // Built field by field: spans cover only the calls that ran, so a call they lack is no
    // proven mistake and false positives stay 0, while the precision is taken over every call.
    Score s;
    s.annotated = truth.size();
    s.predicted = predicted.size();
    for (const Pair& p : predicted) s.true_positives += truth.contains(p) ? 1 : 0;
    if (s.annotated > 0 && s.predicted > 0) {
      s.precision = static_cast<double>(s.true_positives) / static_cast<double>(s.predicted);
    }
    s.recall = s.annotated > 0 ? static_cast<double>(s.true_positives) / static_cast<double>(s.annotated) : 0.0;
    s.recall_interval = wilson_interval(s.true_positives, s.annotated);
    s.truth = s.annotated > 0 ? "oracle d'exécution (OpenTelemetry, spans client gRPC)" : std::string(NO_ORACLE);
    rows.emplace(std::string(r.label), std::move(s));
  }
  return rows;
}

}  // namespace tiravelon::bench
