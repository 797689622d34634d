// The databases named by .NET connection strings, against the databases that the client
// library itself reads from the same strings. Database names compare in lower case.

#include "bench/corpus.hpp"
#include "core/unicode.hpp"

namespace tiravelon::bench {

namespace {

// One oracle line, with both fields required: `source` is matched against an edge's source id,
// `database` against a node's name.
struct DbLink {
  std::string source;
  std::string database;
};

using Pair = std::pair<std::string, std::string>;

}  // namespace

// Without an oracle file the result is an empty optional, while an unreadable one is an error, so
// callers can tell the two apart.
Result<std::optional<Score>> db_score(const Graph& graph, const std::filesystem::path& corpus, std::string_view name) {
  const auto oracle = oracle_file(corpus, name, ".db.jsonl");
  if (!records::present(oracle)) return std::optional<Score>{};
  auto read = records::read_records<DbLink>(oracle, "DbLink", [](DbLink& l) {
    return std::array<records::Field, 2>{{{"source", true, &l.source}, {"database", true, &l.database}}};
  });
  if (!read) return std::unexpected(std::move(read.error()));
  std::set<Pair> truth;
  for (DbLink& l : *read) truth.emplace(std::move(l.source), unicode::to_lower(l.database));

  // Edges cite their target by node id but the oracle gives database names, so ids are resolved
  // here first. The views point into `graph`.
  std::map<std::string_view, std::string_view> names;
  for (const Node& n : graph.nodes) names.emplace(n.id, n.name);
  std::set<Pair> predicted;
  for (const Edge& e : graph.edges) {
    if (e.rule != "dotnet.connection-string@1") continue;
    // An edge whose target has no node is left out of the predictions. Being a set, targets
    // "Sales" and "sales" of one source count once.
    if (auto it = names.find(e.target); it != names.end()) predicted.emplace(e.source, unicode::to_lower(it->second));
  }
  uint64_t tp = 0;
  for (const Pair& p : predicted) tp += truth.contains(p) ? 1 : 0;
  return std::optional<Score>(measured_score(truth.size(), predicted.size(), tp, predicted.size() - tp, true,
                                             "oracle (Microsoft.Data.SqlClient, chaînes de connexion des .config)"));
}

}  // namespace tiravelon::bench
