// The scan's own findings judged by the TS/JS import oracle: a file marked orphan that the oracle
// shows imported, or a package marked unused that the oracle shows used by its unit, is a false
// positive; every other finding stands.

#include <algorithm>

#include <fmt/format.h>

#include "bench/corpus.hpp"

namespace tiravelon::bench {

namespace {

constexpr std::string_view SCRIPT_EXTENSIONS[] = {".ts", ".tsx", ".mts", ".cts", ".js", ".jsx", ".mjs", ".cjs"};

bool is_script(std::string_view id) {
  return std::ranges::any_of(SCRIPT_EXTENSIONS, [&](std::string_view ext) { return id.ends_with(ext); });
}

}  // namespace

Result<Rows> verdicts(const Graph& graph, const std::filesystem::path& corpus, std::string_view name) {
  auto oracle = code_oracle(corpus, name);
  if (!oracle) return std::unexpected(std::move(oracle.error()));
  Rows rows;
  if (!*oracle) return rows;
  std::set<std::string_view> imported;
  std::set<std::pair<std::string_view, std::string_view>> used;
  for (const CodeOracleLine& l : (*oracle)->lines) {
    if (l.type == "imports") imported.insert(l.target);
    if (l.type == "imported_package") used.emplace(l.unit, l.package);
  }
  const std::string truth = fmt::format("oracle ({})", joined((*oracle)->tools, ", "));

  uint64_t orphans = 0, imported_orphans = 0;
  for (const Node& n : graph.nodes) {
    if (!n.attrs.contains("orphan") || !is_script(n.id)) continue;
    ++orphans;
    imported_orphans += imported.contains(n.id) ? 1 : 0;
  }
  if (orphans > 0) rows.emplace("orphelin (verdict)", verdict_row(orphans, orphans - imported_orphans, truth));

  std::map<std::string_view, std::string_view> names;
  for (const Node& n : graph.nodes) names.emplace(n.id, n.name);
  uint64_t unused = 0, used_unused = 0;
  for (const Edge& e : graph.edges) {
    if (!e.attrs.contains("unused")) continue;
    if (!e.target.starts_with("pkg:npm:") && !e.target.starts_with("unit:")) continue;
    auto it = names.find(e.target);
    if (it == names.end()) continue;
    ++unused;
    used_unused += used.contains({e.source, it->second}) ? 1 : 0;
  }
  if (unused > 0) rows.emplace("paquet non importé (verdict)", verdict_row(unused, unused - used_unused, truth));
  return rows;
}

}  // namespace tiravelon::bench
