#include <algorithm>
#include <bit>
#include <charconv>
#include <functional>

#include <fmt/format.h>

#include "report/insight/attrs.hpp"
#include "report/insight/risks.hpp"
#include "core/i18n.hpp"

namespace tiravelon::insight {

namespace {

enum class Nature { grave, structural, hygiene };

// How many dependency steps a change is followed through.
constexpr int REACH_STEPS = 4;

constexpr std::string_view STRUCTURAL_KINDS[] = {
    "cycle", "binaire", "cycle-appels", "chaine-synchrone", "point-de-passage", "interface-bavarde",
    "dependance-instable", "dependance-en-etoile", "violation-de-couches", "composant-fourre-tout",
};
// Kinds counted by their subjects alone: they name places, not a change that spreads.
constexpr std::string_view COUNTED_KINDS[] = {"code-mort", "sans-test", "adresse-figee"};

bool one_of(std::string_view kind, std::span<const std::string_view> kinds) {
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first YYYY-MM-DD of `title`.
std::optional<std::string_view> first_date(std::string_view title) {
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
  const std::string a_year_on = fmt::format("{}{}", y + 1, today.substr(4));
  return *date <= a_year_on ? Nature::structural : Nature::hygiene;
}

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
    case Nature::grave:
      return "nature grave (sécurité, données ou support)";
    case Nature::structural:
      return "nature structurelle";
    default:
      return "hygiène du code";
  }
}

std::string_view severity_of(Nature n, bool wide) {
  switch (n) {
    case Nature::grave:
      return wide ? "haute" : "moyenne";
    case Nature::structural:
      return wide ? "moyenne" : "basse";
    default:
      return "basse";
  }
}

// Who is disturbed when a unit changes: the units that depend on it, and the consumers of the
// topics it publishes.
std::map<std::string_view, IdSet> dependents_of(const Graph& map, const Ix& ix, const Prepared& rel) {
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
  return of;
}

// The number of units within four dependency steps of each start set, the set included, never
// counting or passing through the units of `left_out`. Every risk is graded at once: the units
// within k steps of a unit are the unit and those within k - 1 steps of its dependents, kept as
// bit rows over one block of units at a time, so the work does not grow with the number of risks
// and the memory stays a few rows of bits per unit.
std::vector<uint64_t> reaches(const std::map<std::string_view, IdSet>& dependents, const std::vector<IdSet>& starts,
                              const std::function<bool(std::string_view)>& left_out) {
  std::unordered_map<std::string_view, uint32_t> position;
  std::vector<std::string_view> ids;
  auto at = [&](std::string_view id) {
    auto [it, fresh] = position.try_emplace(id, static_cast<uint32_t>(ids.size()));
    if (fresh) ids.push_back(id);
    return it->second;
  };
  std::vector<std::pair<uint32_t, uint32_t>> links;  // unit, then a dependent that counts
  for (const auto& [unit, ds] : dependents) {
    for (std::string_view d : ds) {
      if (!left_out(d)) links.emplace_back(at(unit), at(d));
    }
  }
  std::vector<std::vector<uint32_t>> start_positions;
  for (const IdSet& s : starts) {
    std::vector<uint32_t> p;
    for (std::string_view id : s) p.push_back(at(id));
    start_positions.push_back(std::move(p));
  }

  constexpr size_t BLOCK_WORDS = 16;  // 1,024 units per block
  const size_t n = ids.size();
  std::vector<uint64_t> out(starts.size(), 0);
  std::vector<uint64_t> cur(n * BLOCK_WORDS), next(n * BLOCK_WORDS), acc(BLOCK_WORDS);
  for (size_t first = 0; first < n; first += BLOCK_WORDS * 64) {
    std::fill(cur.begin(), cur.end(), 0);
    for (size_t u = first; u < n && u < first + BLOCK_WORDS * 64; ++u) {
      cur[u * BLOCK_WORDS + (u - first) / 64] |= uint64_t{1} << ((u - first) % 64);
    }
    for (int step = 0; step < REACH_STEPS; ++step) {
      next = cur;
      for (const auto& [u, d] : links) {
        for (size_t w = 0; w < BLOCK_WORDS; ++w) next[u * BLOCK_WORDS + w] |= cur[d * BLOCK_WORDS + w];
      }
      std::swap(cur, next);
    }
    for (size_t r = 0; r < starts.size(); ++r) {
      std::fill(acc.begin(), acc.end(), 0);
      for (uint32_t u : start_positions[r]) {
        for (size_t w = 0; w < BLOCK_WORDS; ++w) acc[w] |= cur[u * BLOCK_WORDS + w];
      }
      for (uint64_t word : acc) out[r] += static_cast<uint64_t>(std::popcount(word));
    }
  }
  return out;
}

}  // namespace

Risk risk_of(architecture::Smell smell) {
  Risk r;
  r.kind = smell.kind;
  r.severity = "moyenne";
  r.title = std::move(smell.title);
  r.subjects = std::move(smell.units);
  for (auto& [text, link] : smell.facts) {
    r.facts.push_back(
        fact(std::move(text), link ? std::span<const Evidence>(link->evidence) : std::span<const Evidence>()));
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
  total = std::max<uint64_t>(total, 1);

  // Reach counted over the dependents for most kinds; by the subjects alone for the others.
  std::vector<IdSet> starts(risks.size());
  std::vector<uint64_t> counted(risks.size(), 0);
  for (size_t i = 0; i < risks.size(); ++i) {
    for (const std::string& subject : risks[i].subjects) {
      const auto unit = ix.unit_of(subject);
      if (!unit || !counts(*unit)) continue;
      if (one_of(risks[i].kind, COUNTED_KINDS)) {
        ++counted[i];
      } else {
        starts[i].insert(*unit);
      }
    }
  }
  const std::vector<uint64_t> reached =
      reaches(dependents_of(map, ix, rel), starts, [&](std::string_view unit) { return !counts(unit); });

  for (size_t i = 0; i < risks.size(); ++i) {
    Risk& r = risks[i];
    const bool by_subjects = one_of(r.kind, COUNTED_KINDS);
    const uint64_t reach = by_subjects ? counted[i] : reached[i];
    const Nature nature = nature_of(r, today);
    r.severity = severity_of(nature, !by_subjects && 5 * reach >= total);
    r.reach = reach;
    r.severity_basis = trf("{} ; portée {} sur {}", tr(nature_text(nature)), labelled(reach, "unité", "unités"), total);
  }
}

void sort_risks(std::vector<Risk>& risks) {
  auto rank = [](std::string_view severity) { return severity == "haute" ? 0 : severity == "moyenne" ? 1 : 2; };
  std::stable_sort(risks.begin(), risks.end(), [&](const Risk& a, const Risk& b) {
    if (rank(a.severity) != rank(b.severity)) return rank(a.severity) < rank(b.severity);
    if (a.reach != b.reach) return a.reach > b.reach;
    return a.title < b.title;
  });
}

void dependency_cycles(const Prepared& rel, const architecture::Units& units, const architecture::NameOf& name,
                       const std::set<std::vector<std::string_view>>& call_cycles, std::vector<Risk>& risks) {
  const architecture::Digraph g = architecture::digraph(rel.sync_depends);
  for (std::vector<uint32_t>& c : architecture::strong_components(g)) {
    if (c.size() < 2) continue;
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
        if (std::binary_search(members.begin(), members.end(), t)) {
          r.facts.push_back(fact(trf("{} dépend de {}", name(u), name(t)), link->evidence));
        }
      }
    }
    // Members the unit graph leaves out (test code, hosts) still name the cycle.
    if (r.facts.empty()) {
      for (std::string_view u : members) r.facts.push_back(Fact{name(u), {}});
    }
    r.reading =
        tr("Ces unités dépendent les unes des autres : aucune ne peut être modifiée, testée ou livrée seule. Casser le "
           "cycle (interface commune, inversion de dépendance) précède toute découpe.");
    risks.push_back(std::move(r));
  }
}

}  // namespace tiravelon::insight
