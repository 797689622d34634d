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
  auto oracle = read_tool_oracle<CsOracleLine>(
      oracle_file(corpus, name, ".cs.jsonl"), oracle_file(corpus, name, ".cs.meta.json"), "CodeMeta", true,
      "CsOracleLine", [](CsOracleLine& l) {
        return std::array<records::Field, 5>{{{"type", true, &l.type},
                                              {"source", true, &l.source},
                                              {"target", false, &l.target},
                                              {"line", false, &l.line},
                                              {"column", false, &l.column}}};
      });
  if (!oracle) return std::unexpected(std::move(oracle.error()));
  if (!*oracle) return std::optional<Score>{};

  std::set<std::pair<std::string, std::string>> imports;
  std::set<std::tuple<std::string, uint32_t, uint32_t>> unbound;
  for (CsOracleLine& l : (*oracle)->lines) {
    if (l.type == "imports") {
      imports.emplace(std::move(l.source), std::move(l.target));
    } else if (l.type == "unbound_member") {
      unbound.emplace(std::move(l.source), l.line, l.column);
    }
  }

  std::vector<const Edge*> predicted;
  for (const Edge& e : graph.edges) {
    if (e.rule == "csharp.name-lookup@1") predicted.push_back(&e);
  }
  // A link the compiler resolved is true even when cited where it left a member unbound.
  const Judged judged = judge(
      predicted, [&](const Edge* e) { return imports.contains({e->source, e->target}); },
      [&](const Edge* e) {
        return !e->evidence.empty() && unbound.contains({e->source, e->evidence.front().line, e->evidence.front().column});
      });
  Score s = measured_score(imports.size(), predicted.size(), judged.true_positives, judged.false_positives, true,
                           fmt::format("oracle ({}, fichiers C# des projets)", joined((*oracle)->tools, ", ")));
  s.abstained = judged.abstained;
  return std::optional<Score>(std::move(s));
}

}  // namespace tiravelon::bench
