/*
 * Decides how serious each risk is and in what order risks are read. Severity combines the nature
 * of the problem, taken from its kind, with its reach, the number of units disturbed through
 * dependencies and published topics. risk_of() and dependency_cycles() produce risks with a
 * provisional severity, grade() replaces it and records the basis, and sort_risks() orders by the
 * graded values and so belongs after it. Test and orchestrator units are left out of both the
 * reach and the total it is compared with.
 */
#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "cli/insight/attrs.hpp"
#include "cli/insight/risks.hpp"
#include "core/i18n.hpp"

namespace tiravelon::insight {

namespace {

enum class Nature { grave, structural, hygiene };

// How many dependency steps a change is followed through.
constexpr int REACH_STEPS = 4;

// A kind absent from this list and not handled by name in nature_of() is graded as hygiene, so a
// new structural kind has to be added here.
constexpr std::string_view STRUCTURAL_KINDS[] = {
    "cycle",          "binaire",           "cycle-appels",        "chaine-synchrone",    "point-de-passage",
    "interface-bavarde", "dependance-instable", "dependance-en-etoile", "violation-de-couches",
    "composant-fourre-tout"};
// Kinds counted by their subjects alone: they name places, not a change that spreads.
constexpr std::string_view COUNTED_KINDS[] = {"code-mort", "sans-test", "adresse-figee"};

bool one_of(std::string_view kind, std::span<const std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first YYYY-MM-DD of `title`.
std::optional<std::string_view> first_date(std::string_view title) {
  // Checks only the shape, digits with dashes at positions 4 and 7, not whether the day exists.
  // Text shorter than ten characters never enters the loop.
  for (size_t i = 0; i + 10 <= title.size(); ++i) {
    const std::string_view d = title.substr(i, 10);
    bool ok = true;
    for (size_t k = 0; k < 10 && ok; ++k) ok = (k == 4 || k == 7) ? d[k] == '-' : is_digit(d[k]);
    if (ok) return d;
  }
  return std::nullopt;
}

// An end of support that is still to come: structural when it falls within a year of the run.
Nature coming_end(std::string_view title, std::string_view today) {
  const auto date = first_date(title);
  if (!date || today.size() < 4) return Nature::hygiene;
  std::string_view year = today.substr(0, 4);
  if (year.starts_with('+')) year.remove_prefix(1);
  uint64_t y = 0;
  auto [end, ec] = std::from_chars(year.data(), year.data() + year.size(), y);
  if (year.empty() || ec != std::errc() || end != year.data() + year.size()) return Nature::hygiene;
  // Only the year changes: "2025-03-10" becomes "2026-03-10". Both texts run from year to day at
  // fixed width, so comparing them as strings compares the dates. An end on 2026-03-10 is
  // structural, one on 2026-03-11 is hygiene.
  const std::string a_year_on = fmt::format("{}{}", y + 1, today.substr(4));
  return *date <= a_year_on ? Nature::structural : Nature::hygiene;
}

// For anti-patterns and ends of support this reads the severity the risk was raised with, which
// grade() later overwrites. Grading the same list twice would therefore drift: a "haute"
// anti-pattern with a narrow reach becomes "moyenne", and a second pass would take it as
// structural and give "basse".
Nature nature_of(const Risk& r, std::string_view today) {
  if (r.kind == "base-partagee") return Nature::grave;
  if (r.kind == "anti-pattern") {
    if (r.severity == "haute") return Nature::grave;
    return r.severity == "moyenne" ? Nature::structural : Nature::hygiene;
  }
  if (r.kind == "fin-de-support") return r.severity == "haute" ? Nature::grave : coming_end(r.title, today);
  return one_of(r.kind, STRUCTURAL_KINDS) ? Nature::structural : Nature::hygiene;
}

std::string_view nature_text(Nature n) {
  switch (n) {
    case Nature::grave: return "nature grave (sécurité, données ou support)";
    case Nature::structural: return "nature structurelle";
    default: return "hygiène du code";
  }
}

// A narrow reach lowers the grade by one step, except for hygiene, which is "basse" either way.
std::string_view severity_of(Nature n, bool wide) {
  switch (n) {
    case Nature::grave: return wide ? "haute" : "moyenne";
    case Nature::structural: return wide ? "moyenne" : "basse";
    default: return "basse";
  }
}

// Who is disturbed when a unit changes, over dense positions: the units that depend on it, and
// the consumers of the topics it publishes.
class Dependents {
 public:
  // Builds the reverse graph in two passes. Names are first collected in ordered sets, which
  // removes duplicates such as a consumer that also depends directly on the publisher, and are
  // then turned into positions so that reach() works on plain vectors.
  Dependents(const Graph& map, const Ix& ix, const Prepared& rel, const TestUnits& tests) {
    std::map<std::string_view, IdSet> of;
    for (const auto& [a, targets] : rel.depends) {
      for (std::string_view b : targets) of[b].insert(a);
    }
    std::map<std::string_view, IdSet> consumers;
    for (const Edge& e : map.edges) {
      if (e.type != EdgeType::consumes) continue;
      if (auto c = ix.unit_of(e.source)) consumers[e.target].insert(*c);
    }
    for (const Edge& e : map.edges) {
      if (e.type != EdgeType::publishes) continue;
      const auto p = ix.unit_of(e.source);
      auto topic = consumers.find(e.target);
      if (!p || topic == consumers.end()) continue;
      for (std::string_view c : topic->second) {
        if (c != *p) of[*p].insert(c);
      }
    }
    for (const auto& [unit, ds] : of) {
      const uint32_t u = position(unit);
      for (std::string_view d : ds) {
        const uint32_t at = position(d);  // before `next_[u]`: a new position grows `next_`
        next_[u].push_back(at);
      }
    }
    // Units that first get a position inside reach() miss this loop and keep false, so the caller
    // must filter its starting units itself, as grade() does.
    for (size_t i = 0; i < ids_.size(); ++i) left_out_[i] = tests(ids_[i]) || rel.orchestrators.contains(ids_[i]);
  }

  /// The number of units within four dependency steps of `start`, `start` included, never
  /// counting or passing through test and orchestrator units.
  uint64_t reach(const IdSet& start) {
    // A new round number makes all earlier marks stale at once, which spares clearing `seen_` for
    // each risk. Positions start at 0 and rounds at 1, so a fresh unit never looks visited.
    ++round_;
    std::vector<uint32_t> frontier, next;
    for (std::string_view id : start) frontier.push_back(position(id));
    for (uint32_t u : frontier) seen_[u] = round_;
    uint64_t count = frontier.size();
    // Breadth first, one step per turn. If B depends on A, C on B, and so on up to F, a start of
    // {A} counts A to E, which is 5, and stops before F. An empty start gives 0.
    for (int step = 0; step < REACH_STEPS && !frontier.empty(); ++step) {
      next.clear();
      for (uint32_t u : frontier) {
        for (uint32_t d : next_[u]) {
          if (left_out_[d] || seen_[d] == round_) continue;
          seen_[d] = round_;
          next.push_back(d);
        }
      }
      count += next.size();
      std::swap(frontier, next);
    }
    return count;
  }

 private:
  uint32_t position(std::string_view id) {
    auto [it, fresh] = positions_.try_emplace(id, static_cast<uint32_t>(ids_.size()));
    if (fresh) {
      ids_.push_back(id);
      next_.emplace_back();
      left_out_.push_back(false);  // set for every unit with dependents once they are all known
      seen_.push_back(0);
    }
    return it->second;
  }

  std::unordered_map<std::string_view, uint32_t> positions_;
  std::vector<std::string_view> ids_;
  std::vector<std::vector<uint32_t>> next_;
  std::vector<bool> left_out_;
  std::vector<uint32_t> seen_;
  uint32_t round_ = 0;
};

}  // namespace

Risk risk_of(architecture::Smell smell) {
  Risk r;
  r.kind = smell.kind;
  r.severity = "moyenne";
  r.title = std::move(smell.title);
  r.subjects = std::move(smell.units);
  for (auto& [text, link] : smell.facts) {
    // A fact may come without a link, and then gets an empty span of evidence.
    r.facts.push_back(fact(std::move(text), link ? std::span<const Evidence>(link->evidence) : std::span<const Evidence>()));
  }
  r.reading = smell.explanation;
  if (smell.source) r.source = std::string(*smell.source);
  return r;
}

void grade(std::vector<Risk>& risks, const Graph& map, const Ix& ix, const Prepared& rel, const TestUnits& tests,
           std::string_view today) {
  auto counts = [&](std::string_view unit) { return !tests(unit) && !rel.orchestrators.contains(unit); };
  uint64_t total = 0;
  for (const Node& n : map.nodes) {
    if (n.type == NodeType::unit && counts(n.id)) ++total;
  }
  // Keeps a graph without countable units from grading as wide, since 5 * 0 >= 0 would hold.
  total = std::max<uint64_t>(total, 1);

  Dependents dependents(map, ix, rel, tests);
  for (Risk& r : risks) {
    const Nature nature = nature_of(r, today);
    const bool counted = one_of(r.kind, COUNTED_KINDS);
    IdSet start;
    uint64_t reach = 0;
    for (const std::string& subject : r.subjects) {
      const auto unit = ix.unit_of(subject);
      if (!unit || !counts(*unit)) continue;
      if (counted) {
        // Counts subjects, so two places in one unit add 2, whereas the set below merges them.
        ++reach;
      } else {
        start.insert(*unit);
      }
    }
    if (!counted) reach = dependents.reach(start);
    // Wide means at least a fifth of the counted units. With a total of 12, a reach of 3 is wide
    // (15 >= 12) and a reach of 2 is not (10 < 12).
    const bool wide = !counted && 5 * reach >= total;
    r.severity = severity_of(nature, wide);
    r.reach = reach;
    r.severity_basis = trf("{} ; portée {} sur {}", tr(nature_text(nature)), labelled(reach, "unité", "unités"), total);
  }
}

// Orders by severity, then larger reach, then title. Any text other than "haute" or "moyenne"
// ranks last.
void sort_risks(std::vector<Risk>& risks) {
  auto rank = [](std::string_view severity) { return severity == "haute" ? 0 : severity == "moyenne" ? 1 : 2; };
  std::stable_sort(risks.begin(), risks.end(), [&](const Risk& a, const Risk& b) {
    if (rank(a.severity) != rank(b.severity)) return rank(a.severity) < rank(b.severity);
    if (a.reach != b.reach) return a.reach > b.reach;
    return a.title < b.title;
  });
}

void dependency_cycles(const Prepared& rel, const architecture::Units& units, const Ix& ix,
                       const std::set<std::vector<std::string_view>>& call_cycles, std::vector<Risk>& risks) {
  // Built from `sync_depends`, so a loop closed only by a message or a MediatR dispatch is not
  // reported.
  const architecture::Digraph g = architecture::digraph(rel.sync_depends);
  for (std::vector<uint32_t>& c : architecture::strong_components(g)) {
    // A component of one unit is no cycle.
    if (c.size() < 2) continue;
    // The lookup in `call_cycles` and the binary search below both need the members in ascending
    // id order. Sorting positions gives that as long as `g.ids` is itself ascending.
    std::sort(c.begin(), c.end());
    std::vector<std::string_view> members;
    for (uint32_t v : c) members.push_back(g.ids[v]);
    if (call_cycles.contains(members)) continue;  // told once, as a call cycle
    Risk r;
    r.kind = "cycle";
    r.severity = "moyenne";
    r.title = trf("Cycle de dépendances entre {} unités", members.size());
    r.subjects.assign(members.begin(), members.end());
    for (std::string_view u : members) {
      auto links = units.links.find(u);
      if (links == units.links.end()) continue;
      for (const auto& [t, link] : links->second) {
        // Keeps only links that stay inside the cycle, as those are the ones that could be cut to
        // break it.
        if (std::binary_search(members.begin(), members.end(), t)) {
          r.facts.push_back(fact(trf("{} dépend de {}", ix.name(u), ix.name(t)), link->evidence));
        }
      }
    }
    // Members the unit graph leaves out (test code, hosts) still name the cycle.
    if (r.facts.empty()) {
      for (std::string_view u : members) r.facts.push_back(Fact{ix.name(u), {}});
    }
    r.reading = tr(
        "Ces unités dépendent les unes des autres : aucune ne peut être modifiée, testée ou livrée seule. Casser le "
        "cycle (interface commune, inversion de dépendance) précède toute découpe.");
    risks.push_back(std::move(r));
  }
}

}  // namespace tiravelon::insight
