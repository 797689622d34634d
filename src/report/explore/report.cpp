/*
 * Builds the full Markdown report: the insights text first, then the findings grouped by rule,
 * then a footer that is added even when there are no findings.
 */
#include <fmt/format.h>

#include "report/explore/explore.hpp"
#include "report/insight/insights.hpp"
#include "core/i18n.hpp"

namespace tiravelon::explore {

namespace {

constexpr std::string_view PUBLISHER = "Quendril";
constexpr std::string_view VERSION_TEXT = "0.1.0-beta.1";

}  // namespace

std::string report(const Graph& graph, std::string_view today) {
  // If the insights give no text, the report goes on from an empty string.
  std::string out = insight::markdown(insight::insights(graph, today)).value_or(std::string());
  if (!graph.findings.empty()) {
    out += fmt::format("\n## Anti-patterns ({})\n\n", graph.findings.size());
    // Keys and pointers refer into the graph, which outlives this map. Rules come out in byte
    // order, and findings keep the graph's order within each.
    std::map<std::string_view, std::vector<const Finding*>> by_rule;
    for (const Finding& f : graph.findings) by_rule[f.rule].push_back(&f);
    for (const auto& [rule, group] : by_rule) {
      out += fmt::format("### `{}` ({})\n\n", rule, group.size());
      for (const Finding* f : group) {
        out += fmt::format("- [{}] {} — {}\n", name_of(f->confidence), f->message, cite(f->evidence));
      }
      out += '\n';
    }
  }
  out += trf(
      "\n---\nGénéré par {} {} le {}. Chaque fait cite sa source `chemin:ligne` ; les lectures sont des "
      "interprétations à confirmer.",
      PUBLISHER, VERSION_TEXT, today);
  out += '\n';
  return out;
}

}  // namespace tiravelon::explore
