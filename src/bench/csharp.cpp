// C# imports found by name lookup, against what the compiler resolved in the same projects. A
// link cited where the compiler left a member unbound is neither confirmed nor refuted.

#include <tuple>

#include <fmt/format.h>

#include "bench/corpus.hpp"

namespace tiravelon::bench {

namespace {

struct CsOracleLine {
  std::string type;
  std::string source;
  std::string target;
  uint32_t line = 0;
  uint32_t column = 0;
};

}  // namespace

Result<std::optional<Score>> csharp_score(const Graph& graph, const std::filesystem::path& corpus,
                                          std::string_view name) {
  const auto lines = oracle_file(corpus, name, ".cs.jsonl");
  if (!records::present(lines)) return std::optional<Score>{};
  auto tools = read_tools(oracle_file(corpus, name, ".cs.meta.json"), "CodeMeta", true);
  if (!tools) return std::unexpected(std::move(tools.error()));
  auto read = records::read_records<CsOracleLine>(lines, "CsOracleLine", [](CsOracleLine& l) {
    return std::array<records::Field, 5>{{{"type", true, &l.type},
                                          {"source", true, &l.source},
                                          {"target", false, &l.target},
                                          {"line", false, &l.line},
                                          {"column", false, &l.column}}};
  });
  if (!read) return std::unexpected(std::move(read.error()));

  std::set<std::pair<std::string, std::string>> imports;
  std::set<std::tuple<std::string, uint32_t, uint32_t>> unbound;
  for (CsOracleLine& l : *read) {
    if (l.type == "imports") {
      imports.emplace(std::move(l.source), std::move(l.target));
    } else if (l.type == "unbound_member") {
      unbound.emplace(std::move(l.source), l.line, l.column);
    }
  }

  uint64_t predicted = 0, tp = 0, fp = 0, abstained = 0;
  for (const Edge& e : graph.edges) {
    if (e.rule != "csharp.name-lookup@1") continue;
    ++predicted;
    if (imports.contains({e.source, e.target})) {
      ++tp;
    } else if (!e.evidence.empty() &&
               unbound.contains({e.source, e.evidence.front().line, e.evidence.front().column})) {
      ++abstained;
    } else {
      ++fp;
    }
  }
  Score s = measured_score(imports.size(), predicted, tp, fp, true,
                           fmt::format("oracle ({}, fichiers C# des projets)", joined(*tools, ", ")));
  s.abstained = abstained;
  return std::optional<Score>(std::move(s));
}

}  // namespace tiravelon::bench
