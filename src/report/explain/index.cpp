/*
 * Answers the lookups that the report's sections make on one graph: display names, a unit's
 * languages and file count, imports that cross units, and the wording of links. Each lookup on the
 * index combines the graph with a node table built from the same nodes, and changes neither. Some
 * results are views or pointers rather than copies, so the graph must stay alive and unmodified
 * while they are used.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "report/explain/explain.hpp"
#include "report/insight/attrs.hpp"

namespace tiravelon::explain {

namespace {

/// Languages that are not code: a unit's mix lists them after every code language.
constexpr std::array<std::string_view, 11> NON_CODE = {"xml",  "css",   "json",     "yaml",     "toml",      "text",
                                                       "html", "shell", "markdown", "protobuf", "dockerfile"};

bool is_code(std::string_view language) {
  return std::find(NON_CODE.begin(), NON_CODE.end(), language) == NON_CODE.end();
}

// Indexed by the numeric value of the link type, so the order here must follow the enum's; a type
// added there needs its verb at the same position.
constexpr std::string_view LINK_VERBS[] = {
    "dépend de",              // depends_on
    "appelle",                // calls
    "utilise",                // uses
    "publie",                 // publishes
    "consomme",               // consumes
    "envoie des messages à",  // calls_async
    "importe",                // imports
    "expose",                 // exposes
    "construit ou déploie",   // deploys
};

}  // namespace

Index::Index(const Graph& g) : graph(g), nodes(g.nodes) {}

std::string Index::name(std::string_view id) const {
  const Node* n = nodes.node(id);
  // An id with no node still gets a readable name, the part after its second colon.
  if (n == nullptr) return std::string(insight::after_second_colon(id));
  // The unit's short name is the reading guide's, without the qualification it adds when two
  // units share a name: this report names each unit by its own.
  if (n->type == NodeType::unit) return nodes.base_name(id);
  return n->name;
}

std::vector<std::pair<std::string, uint64_t>> Index::languages(std::string_view unit) const {
  std::map<std::string, uint64_t, std::less<>> totals;
  if (auto files = nodes.files_of_unit.find(unit); files != nodes.files_of_unit.end()) {
    for (const Node* f : files->second) {
      const auto language = insight::text_attr(f, "language");
      if (!language) continue;
      // A file with no line count, or a count of 0, weighs 1, so its language still appears in the
      // mix.
      totals[std::string(*language)] += std::max<uint64_t>(insight::count_attr(f, "lines").value_or(1), 1);
    }
  }
  std::vector<std::pair<std::string, uint64_t>> out(totals.begin(), totals.end());
  // Code languages come first whatever their size, then larger totals: cpp 200, json 900 and go
  // 300 give go, cpp, json. Equal totals keep the map's name order.
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    const bool ca = is_code(a.first);
    const bool cb = is_code(b.first);
    if (ca != cb) return ca;
    return a.second > b.second;
  });
  return out;
}

std::map<std::pair<std::string_view, std::string_view>, std::vector<const Edge*>> Index::code_links() const {
  std::map<std::pair<std::string_view, std::string_view>, std::vector<const Edge*>> out;
  for (const Edge& e : graph.edges) {
    if (e.type != EdgeType::imports) continue;
    auto from = nodes.unit_of_file.find(e.source);
    auto to = nodes.unit_of_file.find(e.target);
    // Drops imports that stay inside one unit or touch a file of no unit. Keys are directed: A to
    // B and B to A are separate entries.
    if (from == nodes.unit_of_file.end() || to == nodes.unit_of_file.end() || from->second == to->second) continue;
    out[{from->second, to->second}].push_back(&e);
  }
  return out;
}

uint64_t Index::file_count(std::string_view unit) const {
  auto files = nodes.files_of_unit.find(unit);
  return files == nodes.files_of_unit.end() ? 0 : files->second.size();
}

std::string how(const Edge& edge) {
  // Both fields are needed for the detailed wording; a link with only one of them reads as taken
  // verbatim.
  if (!edge.rule || !edge.confidence) return " — lu tel quel";
  return fmt::format(" — règle `{}`, confiance {}", *edge.rule, name_of(*edge.confidence));
}

std::string_view link_verb(EdgeType type) { return LINK_VERBS[static_cast<size_t>(type)]; }

}  // namespace tiravelon::explain
