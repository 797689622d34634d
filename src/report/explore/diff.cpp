/*
 * Computes what changed in the architecture between two maps and writes it as Markdown. Each side
 * is reduced to ordered tables of nodes, links and packages, which are compared by key in both
 * directions, while findings are matched by count. Control runs from a scan of the working tree,
 * through the maps of past revisions and the removal of repositories that one side lacks, to the
 * comparison itself. Failures and cancellation come back as errors before any comparison is made.
 */
#include <algorithm>
#include <compare>

#include "report/explore/explore.hpp"
#include "core/i18n.hpp"
#include "core/text.hpp"
#include "discover/scan.hpp"
#include "platform/system.hpp"

namespace tiravelon::explore {

namespace {

constexpr std::string_view CANCELLED = "comparaison annulée";

// Limits the added and removed lists to these four kinds. A new file is therefore no change by
// itself; package dependencies are compared separately, through their edges.
bool compared(NodeType t) {
  return t == NodeType::unit || t == NodeType::resource || t == NodeType::topic || t == NodeType::endpoint;
}

/// The compared nodes by id; of two nodes with one id, the later in map order.
std::map<std::string_view, const Node*> node_table(const Graph& graph) {
  // Keys are views of the ids and values point at the nodes, so the graph must outlive the table
  // and keep its nodes in place.
  std::map<std::string_view, const Node*> out;
  for (const Node& n : graph.nodes) {
    if (compared(n.type)) out.insert_or_assign(n.id, &n);
  }
  return out;
}

/// The nodes of `from` whose id `other` lacks, named from `ix`.
std::vector<NodeChange> only_in(const std::map<std::string_view, const Node*>& from, const insight::Ix& ix,
                                const std::map<std::string_view, const Node*>& other) {
  std::vector<NodeChange> out;
  for (const auto& [id, node] : from) {
    if (!other.contains(id)) out.push_back({std::string(id), ix.name(id), kind_name(node->type)});
  }
  return out;
}

std::vector<LinkChange> links_only_in(const Links& from, const Links& other) {
  std::vector<LinkChange> out;
  // Both tables are in key order: one walk side by side finds the keys `other` lacks.
  auto there = other.begin();
  // `there` only moves forward, so the walk is linear, and it relies on both tables sharing one
  // key order. With keys A, C, D here and B, C there: A stops at B and is reported, C passes B and
  // matches, D runs past the end and is reported.
  for (const auto& [key, ends] : from) {
    std::strong_ordering order = std::strong_ordering::greater;
    while (there != other.end() && (order = there->first <=> key) < 0) ++there;
    // Only the key decides. A link whose display names or evidence differ between the maps is
    // still the same link.
    if (there != other.end() && order == 0) continue;
    const auto& [kind, source, target] = key;
    const auto& [source_name, target_name, evidence] = ends;
    out.push_back({kind, source, source_name, target, target_name, evidence});
  }
  return out;
}

/// A finding's identity across two maps: rule, subject, and the message without its digits, so
/// that a count or a line number that moved does not make it new.
using FindingKey = std::tuple<std::string, std::string, std::string>;

// "3 cycles" and "12 cycles" both become " cycles" and so match when rule and subject agree. Only
// ASCII digits are dropped, which leaves the bytes of accented letters intact.
FindingKey finding_key(const Finding& f) {
  std::string message;
  for (char c : f.message) {
    if (c < '0' || c > '9') message += c;
  }
  return {f.rule, f.subject, std::move(message)};
}

/// The findings of `from` left over once each finding of `other` has matched one with its key.
std::vector<Finding> findings_only_in(std::span<const Finding> from, std::span<const Finding> other) {
  std::map<FindingKey, uint64_t> counts;
  for (const Finding& f : other) ++counts[finding_key(f)];
  std::vector<Finding> out;
  for (const Finding& f : from) {
    auto it = counts.find(finding_key(f));
    // Each match uses up one count, so duplicates are compared by number: with three findings of
    // one key here and two there, the first two are absorbed and the third is returned.
    if (it != counts.end() && it->second > 0) {
      --it->second;
      continue;
    }
    out.push_back(f);
  }
  return out;
}

std::vector<PackageChange> package_changes(const Packages& base, const Packages& head) {
  std::set<PackageKey> keys;
  for (const auto& [k, v] : base) keys.insert(k);
  for (const auto& [k, v] : head) keys.insert(k);
  std::vector<PackageChange> out;
  // The union of both key sets, ordered by unit and then package, which also fixes the order of
  // the report's lines.
  for (const PackageKey& key : keys) {
    auto b = base.find(key);
    auto h = head.find(key);
    const bool in_base = b != base.end();
    const bool in_head = h != head.end();
    // Same version on both sides means no change, even if the unit's name or the evidence moved.
    if (in_base && in_head && b->second.version == h->second.version) continue;
    const PackageUse& shown = in_head ? h->second : b->second;
    PackageChange change;
    change.unit = key.first;
    change.unit_name = shown.unit_name;
    change.package = std::string(strip_prefixes(key.second, "pkg:"));
    // An unset side means the package is not declared there; an empty text means it is declared
    // without a version. The Markdown wording depends on this difference.
    if (in_base) change.from = b->second.version.value_or("");
    if (in_head) change.to = h->second.version.value_or("");
    change.evidence = shown.evidence;
    out.push_back(std::move(change));
  }
  return out;
}

/// Whether a skipped message only says that the selection left its repository out.
bool unselected(std::string_view message) { return message.ends_with(trf("{} : non sélectionné", "")); }

// Markdown ---------------------------------------------------------------------------------

/// The verb of a link kind; a kind without one (deploys) is written as it is.
std::string_view verb_of(std::string_view kind) {
  static constexpr std::pair<std::string_view, std::string_view> VERBS[] = {
      {"depends_on", "dépend de"}, {"calls", "appelle"},     {"uses", "utilise"},
      {"publishes", "publie"},     {"consumes", "consomme"}, {"calls_async", "envoie un message à"},
      {"imports", "importe du code de"},
  };
  for (const auto& [k, verb] : VERBS) {
    if (k == kind) return tr(verb);
  }
  return kind;
}

// Both sides set gives "1.2 → 1.3"; only the head gives "ajouté (1.3)", or plain "ajouté" when no
// version was declared; only the base gives the same with "retiré".
std::string package_change_text(const PackageChange& p) {
  if (p.from && p.to) return fmt::format("{} → {}", *p.from, *p.to);
  if (p.to) return p.to->empty() ? std::string(tr("ajouté")) : trf("ajouté ({})", *p.to);
  if (p.from) return p.from->empty() ? std::string(tr("retiré")) : trf("retiré ({})", *p.from);
  return {};
}

// An empty list writes nothing, not even its title, so callers can pass every list without testing
// it first.
template <class T, class Line>
void section(std::string& out, std::string_view title, const std::vector<T>& items, Line line) {
  if (items.empty()) return;
  out += fmt::format("## {} ({})\n\n", title, items.size());
  for (const T& item : items) out += line(item);
  out += "\n";
}

std::string node_line(const NodeChange& c) { return fmt::format("- {} : **{}**\n", c.kind, c.name); }

std::string link_line(const LinkChange& c) {
  return fmt::format("- {} {} {} — {}\n", c.source_name, verb_of(c.kind), c.target_name, cite_first(c.evidence));
}

std::string finding_line(const Finding& f) { return fmt::format("- {} — {}\n", f.message, cite(f.evidence)); }

}  // namespace

// The temporary index lives until the call returns, which is enough because the result owns its
// strings.
Packages packages(const Graph& graph) { return packages(graph, insight::Ix(graph.nodes)); }

Packages packages(const Graph& graph, const insight::Ix& ix) {
  Packages out;
  for (const Edge& e : graph.edges) {
    if (e.type != EdgeType::depends_on || !e.target.starts_with("pkg:")) continue;
    // The source is mapped to its unit, and an edge whose source belongs to none is skipped, since
    // the key needs a unit id.
    const auto unit = ix.unit_of(e.source);
    if (!unit) continue;
    PackageUse use;
    // A "spec" that is absent or not a text leaves the version unset, and the dependency is still
    // recorded.
    if (auto spec = e.attrs.find("spec"); spec != e.attrs.end() && spec->second.is_string()) {
      use.version = spec->second.get<std::string>();
    }
    use.unit_name = ix.name(*unit);
    if (const Evidence* at = insight::Ix::cited(e.evidence)) use.evidence.push_back(*at);
    out.insert_or_assign(PackageKey{std::string(*unit), e.target}, std::move(use));
  }
  return out;
}

Diff diff_graphs(const Graph& base, const Graph& head) {
  // One index per map, shared by the node, link and package steps below, so that each side's names
  // come from its own nodes.
  const insight::Ix base_ix(base.nodes);
  const insight::Ix head_ix(head.nodes);
  const auto base_nodes = node_table(base);
  const auto head_nodes = node_table(head);
  Diff out;
  // The first table is the side whose items are returned, and it goes with its own index because
  // the other map has no node to take a name from. Swapping the two turns additions into removals.
  out.added = only_in(head_nodes, head_ix, base_nodes);
  out.removed = only_in(base_nodes, base_ix, head_nodes);
  const Links base_links = links(base, base_ix);
  const Links head_links = links(head, head_ix);
  out.links_added = links_only_in(head_links, base_links);
  out.links_removed = links_only_in(base_links, head_links);
  out.packages = package_changes(packages(base, base_ix), packages(head, head_ix));
  out.findings_added = findings_only_in(head.findings, base.findings);
  out.findings_resolved = findings_only_in(base.findings, head.findings);
  return out;
}

Result<Diff> diff_from(const std::filesystem::path& target, const Graph& current, std::string_view base,
                       std::optional<std::string_view> head, const DiffScope& scope) {
  // The callback may be empty. It is asked again after the past states are built, so a
  // cancellation that arrives late still prevents the comparison.
  const auto stopped = [&] { return scope.cancel && scope.cancel(); };
  auto base_state = at_revision(target, current.nodes, base, scope);
  if (!base_state) return std::unexpected(std::move(base_state.error()));
  if (stopped()) return std::unexpected(Error(std::string(CANCELLED), ErrorKind::cancelled));
  Skipped skipped = std::move(base_state->skipped);
  std::optional<Graph> head_map;
  if (head) {
    // Uses the working tree's nodes, as the base does, so both revisions start from the same list
    // of repositories.
    auto head_state = at_revision(target, current.nodes, *head, scope);
    if (!head_state) return std::unexpected(std::move(head_state.error()));
    head_map = std::move(head_state->graph);
    std::ranges::move(head_state->skipped, std::back_inserter(skipped));
  }
  if (stopped()) return std::unexpected(Error(std::string(CANCELLED), ErrorKind::cancelled));
  if (scope.log) scope.log(tr("Comparaison des deux cartes…"));

  // A repository missing on either side takes part on neither.
  std::set<std::string> gone;
  for (const auto& [name, message] : skipped) gone.insert(name);
  Graph& base_map = base_state->graph;
  // Without this trimming, a repository that lacks the base revision would show all its units as
  // added. Names skipped on either side are removed from both maps.
  if (!gone.empty()) {
    without_repos(base_map, gone);
    // The copy is made only when there is something to remove; otherwise the working tree's map is
    // compared in place.
    if (!head_map) head_map = current;  // the caller's map stays as it was
    without_repos(*head_map, gone);
  }
  Diff out = diff_graphs(base_map, head_map ? *head_map : current);
  out.base = std::string(base);
  out.head = head ? std::string(*head) : std::string(tr("arbre de travail"));
  // The set merges a message that both sides gave and puts the list in byte order.
  std::set<std::string> messages;
  for (const auto& [name, message] : skipped) {
    // Repositories left out by choice are trimmed like the others but not reported. The test
    // matches translated text, so it must run in the language the messages were composed in.
    if (!unselected(message)) messages.insert(message);
  }
  out.skipped.assign(messages.begin(), messages.end());
  return out;
}

Result<Diff> diff_refs(const std::filesystem::path& target, std::string_view base,
                       std::optional<std::string_view> head, const std::function<bool()>& cancel) {
  std::error_code ec;
  // Resolves links and requires the path to exist; with the error code, a failure is returned
  // rather than thrown.
  const std::filesystem::path canonical = std::filesystem::canonical(target, ec);
  if (ec) {
    return std::unexpected(Error(ec.message()).context(trf("cible introuvable : {}", platform::to_utf8(target))));
  }
  // The working tree is scanned even for two revisions: its map says which repositories to take.
  discover::Observer observer = discover::Observer::silent();
  // Replaced only when a callback was given, so the silent observer otherwise keeps its own
  // setting.
  if (cancel) observer.cancelled = cancel;
  auto scanned = discover::discover_observed(canonical, observer);
  if (!scanned) return std::unexpected(std::move(scanned.error()));
  return diff_from(canonical, scanned->graph, base, head, DiffScope{.cancel = cancel});
}

std::string diff_markdown(const Diff& diff) {
  std::string out = trf("# Changements d'architecture : {} → {}\n\n", diff.base, diff.head);
  // Skipped repositories do not count as a change: the report can say that nothing changed and
  // still end with the list of those not compared.
  if (diff.added.empty() && diff.removed.empty() && diff.links_added.empty() && diff.links_removed.empty() &&
      diff.packages.empty() && diff.findings_added.empty() && diff.findings_resolved.empty()) {
    out += tr("Aucun changement d'architecture : mêmes unités, interfaces, liens, paquets et constats.\n");
  }
  section(out, tr("Ajouté"), diff.added, node_line);
  section(out, tr("Supprimé"), diff.removed, node_line);
  section(out, tr("Liens nouveaux"), diff.links_added, link_line);
  section(out, tr("Liens disparus"), diff.links_removed, link_line);
  if (!diff.packages.empty()) {
    out += trf("## Paquets ({})\n", diff.packages.size());
    out += "\n";
    for (const PackageChange& p : diff.packages) {
      out += fmt::format("- {} : `{}` {} — {}\n", p.unit_name, p.package, package_change_text(p),
                         cite_first(p.evidence));
    }
    out += "\n";
  }
  section(out, tr("Problèmes introduits"), diff.findings_added, finding_line);
  section(out, tr("Problèmes résolus"), diff.findings_resolved, finding_line);
  if (!diff.skipped.empty()) {
    std::string joined;
    for (const std::string& s : diff.skipped) {
      if (!joined.empty()) joined += " ; ";
      joined += s;
    }
    out += trf("> Non comparés : {}", joined);
    out += "\n";
  }
  return out;
}

}  // namespace tiravelon::explore
