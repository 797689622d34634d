#include <fmt/format.h>

#include "report/explore/explore.hpp"
#include "report/insight/attrs.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"
#include "core/unicode.hpp"

namespace tiravelon::explore {

namespace {

// The sentence of each link type, and whether it names the target itself rather than the unit
// holding it (a topic is worth naming, the file a link happens to land in is not).
struct Wording {
  std::string_view tmpl;
  bool target_itself;
};

constexpr Wording WORDINGS[] = {
    {"dépend de {}", false},               // depends_on
    {"appelle {}", false},                 // calls (an interface is named itself, below)
    {"utilise {}", false},                 // uses
    {"publie {}", true},                   // publishes
    {"consomme {}", true},                 // consumes
    {"appelle {}", false},                 // calls_async
    {"importe du code de {}", false},      // imports
    {"expose {}", false},                  // exposes
    {"construit ou déploie {}", false},    // deploys
};

constexpr std::string_view STEPS[] = {
    "dépend de", "appelle", "utilise", "publie", "consomme", "appelle", "importe", "expose", "déploie",
};

constexpr std::string_view KINDS[] = {
    "repo", "unité", "fichier", "paquet", "base ou ressource", "message", "interface",
};

bool takes_part_by_word(NodeType t) {
  return t == NodeType::unit || t == NodeType::package || t == NodeType::resource || t == NodeType::topic ||
         t == NodeType::endpoint;
}

}  // namespace

const Node* resolve(std::span<const Node> nodes, const insight::Ix& ix, std::string_view query) {
  // Every name contains the empty text: a blank query would otherwise pick whatever unit comes
  // first and answer a question nobody asked.
  if (unicode::trim(query).empty()) return nullptr;
  for (const Node& n : nodes) {
    if (n.type != NodeType::repo && n.id == query) return &n;
  }
  for (const Node& n : nodes) {
    if (!takes_part_by_word(n.type)) continue;
    if (ascii_iequal(n.id, query) || ascii_iequal(n.name, query) || ascii_iequal(ix.name(n.id), query)) return &n;
  }
  const std::string low = ascii_lower(query);
  for (const Node& n : nodes) {
    if (n.type != NodeType::unit && n.type != NodeType::resource) continue;
    if (ascii_lower(n.name).find(low) != std::string::npos) return &n;
  }
  return nullptr;
}

std::string describe(const insight::Ix& ix, const Edge& edge) {
  const Wording& w = WORDINGS[static_cast<size_t>(edge.type)];
  bool itself = w.target_itself || (edge.type == EdgeType::calls && edge.target.starts_with("endpoint:"));
  if (itself) return trf(w.tmpl, ix.name(edge.target));
  const auto unit = ix.unit_of(edge.target);
  return trf(w.tmpl, ix.name(unit ? *unit : std::string_view(edge.target)));
}

std::string_view step_of(EdgeType type) { return tr(STEPS[static_cast<size_t>(type)]); }

std::string edge_name(EdgeType type) { return std::string(name_of(type)); }

std::string_view kind_name(NodeType type) { return tr(KINDS[static_cast<size_t>(type)]); }

std::string cite(const Evidence& evidence) {
  return fmt::format("`{}/{}:{}`", insight::repo_name(evidence.repo), evidence.path, evidence.line);
}

std::string cite_first(std::span<const Evidence> evidence) {
  const Evidence* at = insight::Ix::cited(evidence);
  return at == nullptr ? std::string() : cite(*at);
}

std::string file_of(const Evidence& evidence) {
  return fmt::format("file:{}:{}", insight::repo_name(evidence.repo), evidence.path);
}

}  // namespace tiravelon::explore
