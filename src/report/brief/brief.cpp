// The first half of the fact pack: unit-level indices, the journeys from the entry units, and the
// units (and shared resources) that the rest of the system leans on.
#include <algorithm>
#include <bit>
#include <deque>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "report/brief/indices.hpp"
#include "report/insight/attrs.hpp"
#include "core/i18n.hpp"

namespace tiravelon::brief {

namespace detail {

namespace {

/// Steps a journey holds at most.
constexpr size_t MAX_STEPS = 40;
/// Journeys and vital entries the pack keeps.
constexpr size_t MAX_JOURNEYS = 10;
// The cut is made after sorting, so these are the strongest entries, and units compete with shared
// resources for the same seven places.
constexpr size_t MAX_VITAL = 7;

bool is_entry(std::string_view kind) { return kind == "gateway" || kind == "app"; }

/// "{n} unité(s)", the noun by the interface language's plural rule.
std::string units_text(uint64_t n) { return labelled(n, "unité", "unités"); }

/// The line `Ix::cited` picks of each link, and whether it lies in test code, decided once per link.
struct Cites {
  // Position i belongs to link i. A link without a citable line still takes its place as null,
  // otherwise every later position would point at the wrong link.
  std::vector<const Evidence*> line;
  std::unordered_set<const Evidence*> in_test;

  explicit Cites(std::span<const Edge> links) {
    line.reserve(links.size());
    for (const Edge& e : links) {
      const Evidence* at = insight::Ix::cited(e.evidence);
      if (at != nullptr && insight::Ix::in_test_code(*at)) in_test.insert(at);
      line.push_back(at);
    }
  }

  /// Keeps under `id` the line of link `i`, unless a line is kept already and only the new one
  /// lies outside test code.
  void keep(std::map<std::string_view, const Evidence*>& lines, std::string_view id, size_t i) const {
    const Evidence* at = line[i];
    if (at == nullptr) return;
    auto [kept, fresh] = lines.try_emplace(id, at);
    // The first line kept wins, with one exception: a line in test code gives way to a later one
    // outside it. Once a line outside test code is in place, nothing replaces it, so the order in
    // which callers offer links decides the result.
    if (!fresh && in_test.contains(kept->second) && !in_test.contains(at)) kept->second = at;
  }
};

}  // namespace

// A unit without a card is not counted, nor is one whose card says tests or orchestrator. Only
// counted units get a slot in the dependents, so the others neither have dependents nor add to
// anyone's numbers.
bool Indices::counted(std::string_view unit) const {
  auto it = kind.find(unit);
  return it != kind.end() && it->second != "tests" && it->second != "orchestrator";
}

uint64_t Indices::direct(std::string_view unit) const {
  auto it = dependents.slot.find(unit);
  return it == dependents.slot.end() ? 0 : dependents.direct[it->second];
}

// For each group, counts the units that its members lead to through `next`, the members themselves
// included. Links are first condensed into strongly connected parts, then each part's reach is
// built as a bit row from the rows of the parts it leads to. Doing this once for all groups avoids
// a separate walk per unit.
std::vector<uint64_t> Indices::reached(std::span<const std::vector<std::string_view>> groups) const {
  const std::vector<std::vector<uint32_t>>& next = dependents.next;
  const auto nodes = static_cast<uint32_t>(next.size());
  constexpr uint32_t NONE = UINT32_MAX;

  // The strongly connected parts of the links (every unit of one part reaches every other),
  // numbered as they complete: a part reaches only parts of smaller numbers.
  std::vector<uint32_t> part(nodes, NONE), order(nodes, NONE), low(nodes, 0), open;
  // An explicit stack of (node, position of its next link) stands in for recursion, so a long
  // chain of dependencies cannot exhaust the call stack.
  std::vector<std::pair<uint32_t, size_t>> calls;
  uint32_t seen = 0;
  uint32_t parts = 0;
  for (uint32_t root = 0; root < nodes; ++root) {
    if (order[root] != NONE) continue;
    order[root] = low[root] = seen++;
    open.push_back(root);
    calls.emplace_back(root, 0);
    while (!calls.empty()) {
      const uint32_t v = calls.back().first;
      if (size_t& i = calls.back().second; i < next[v].size()) {
        // The position is advanced before anything is pushed on `calls`: the push below may move
        // the storage that `i` refers to.
        const uint32_t w = next[v][i++];
        if (order[w] == NONE) {
          order[w] = low[w] = seen++;
          open.push_back(w);
          calls.emplace_back(w, 0);
        } else if (part[w] == NONE) {
          // A visited node without a part is still on `open`, so it can belong to the same part as
          // v. A node whose part is already numbered is complete and must not lower `low`.
          low[v] = std::min(low[v], order[w]);
        }
        continue;
      }
      // v is the first visited node of its part, and everything above it on `open` belongs with
      // it. For A -> B -> A, B ends with the low of A and closes nothing; A then pops both into
      // one part.
      if (low[v] == order[v]) {
        uint32_t w = NONE;
        do {
          w = open.back();
          open.pop_back();
          part[w] = parts;
        } while (w != v);
        ++parts;
      }
      calls.pop_back();
      if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[v]);
    }
  }

  // Each part's units and the other parts it leads to, each once.
  std::vector<std::vector<uint32_t>> members(parts), onward(parts);
  std::vector<uint32_t> mark(parts, NONE);
  // Only slots below `units` stand for real units. The nodes added for shared targets and
  // databases are left out here so they are never counted, but they stay in `in_part`, since links
  // must still be followed through them.
  for (uint32_t v = 0; v < dependents.units; ++v) members[part[v]].push_back(v);
  std::vector<std::vector<uint32_t>> in_part(parts);
  for (uint32_t v = 0; v < nodes; ++v) in_part[part[v]].push_back(v);
  for (uint32_t p = 0; p < parts; ++p) {
    // Marking the part with its own number first drops links that stay inside it. As each round
    // uses a different number, `mark` needs no clearing between parts.
    mark[p] = p;
    for (uint32_t v : in_part[p]) {
      for (uint32_t w : next[v]) {
        if (mark[part[w]] != p) {
          mark[part[w]] = p;
          onward[p].push_back(part[w]);
        }
      }
    }
  }

  std::vector<std::vector<uint32_t>> starts;
  for (const std::vector<std::string_view>& group : groups) {
    std::vector<uint32_t>& s = starts.emplace_back();
    for (std::string_view u : group) {
      // A unit without a slot adds no start, and a group left with no start gets 0.
      if (auto it = dependents.slot.find(u); it != dependents.slot.end()) s.push_back(part[it->second]);
    }
  }

  // What each part reaches, as one bit per unit, in bands of units so that the rows of all the
  // parts stay within MAX_WORDS words whatever the size of the map.
  constexpr size_t MAX_WORDS = size_t{1} << 22;
  const size_t words = (dependents.units + 63) / 64;
  // With 100,000 parts and as many units, a full row is 1,563 words but the band is 4,194,304 /
  // 100,000 = 41, so the work takes 39 passes. A small map fits in one pass, because the band is
  // capped at the full row.
  const size_t band = std::clamp<size_t>(MAX_WORDS / std::max<size_t>(parts, 1), 1, std::max<size_t>(words, 1));
  std::vector<uint64_t> rows(parts * band);
  std::vector<uint64_t> sum(band);
  std::vector<uint64_t> out(groups.size(), 0);
  for (size_t first = 0; first < words; first += band) {
    const size_t width = std::min(band, words - first);
    // Parts must be taken in increasing number: those in `onward[p]` have smaller numbers, so
    // their rows for this band are already finished when they are merged into row p.
    for (uint32_t p = 0; p < parts; ++p) {
      uint64_t* row = &rows[p * band];
      std::fill(row, row + width, 0);
      for (uint32_t u : members[p]) {
        const size_t word = u / 64;
        if (word >= first && word < first + width) row[word - first] |= uint64_t{1} << (u % 64);
      }
      for (uint32_t q : onward[p]) {
        const uint64_t* other = &rows[q * band];
        for (size_t k = 0; k < width; ++k) row[k] |= other[k];
      }
    }
    // The rows of a group are merged before the bits are counted, so a unit reached from several
    // members counts once. Bands cover separate units, which is why their counts can simply be
    // added.
    for (size_t g = 0; g < starts.size(); ++g) {
      std::fill(sum.begin(), sum.begin() + static_cast<ptrdiff_t>(width), 0);
      for (uint32_t p : starts[g]) {
        const uint64_t* row = &rows[p * band];
        for (size_t k = 0; k < width; ++k) sum[k] |= row[k];
      }
      for (size_t k = 0; k < width; ++k) out[g] += static_cast<uint64_t>(std::popcount(sum[k]));
    }
  }
  return out;
}

std::string_view Indices::resource_kind(std::string_view id) const {
  return insight::text_attr(ix.node(id), "kind").value_or("");
}

// Builds the lookups that the journeys, vital entries and domains share. The evidence maps hold
// views and pointers instead of copies, so the graph must outlive the result.
Indices index(const Graph& graph, const insight::Insights& insights, const insight::Ix& ix) {
  Indices x{.ix = ix};
  for (const insight::Card& c : insights.cards) x.kind.insert_or_assign(c.unit, c.kind);

  // The counted units are the first nodes of the dependents, in id order.
  Dependents& d = x.dependents;
  // Slots must all be given before `next` is sized and before the first shared node is appended:
  // code below tells a unit from a shared node by comparing its number with `units`.
  for (const auto& [unit, kind] : x.kind) {
    if (x.counted(unit)) d.slot.emplace(unit, d.units++);
  }
  d.next.resize(d.units);
  auto node = [&](std::string_view unit) -> std::optional<uint32_t> {
    auto it = d.slot.find(unit);
    return it == d.slot.end() ? std::nullopt : std::optional<uint32_t>(it->second);
  };

  // An interface's declaration is the best proof of the unit that exposes it.
  const Cites cites(graph.edges);
  for (size_t i = 0; i < graph.edges.size(); ++i) {
    if (graph.edges[i].type == EdgeType::exposes) cites.keep(x.source_evidence, graph.edges[i].source, i);
  }
  for (size_t i = 0; i < graph.edges.size(); ++i) {
    if (graph.edges[i].type != EdgeType::imports) cites.keep(x.source_evidence, graph.edges[i].source, i);
  }

  for (size_t i = 0; i < graph.edges.size(); ++i) {
    const Edge& e = graph.edges[i];
    // Done before the source's unit is looked up, so a link whose source lies in no unit can still
    // prove its target.
    if (e.type != EdgeType::imports) cites.keep(x.target_evidence, e.target, i);
    const auto su = ix.unit_of(e.source);
    if (!su) continue;
    const auto tu = ix.unit_of(e.target);
    switch (e.type) {
      case EdgeType::depends_on:
      case EdgeType::calls:
      case EdgeType::calls_async:
        if (tu && *tu != *su) {
          const auto from = node(*su);
          const auto to = node(*tu);
          // The link is stored backwards: when A calls B, A is added to the list of B. Following
          // `next` from a unit therefore finds those that depend on it. Links inside one unit are
          // skipped above.
          if (from && to) d.next[*to].push_back(*from);
        }
        break;
      case EdgeType::uses:
        x.users[e.target].insert(*su);
        break;
      case EdgeType::publishes:
        x.publishers[e.target].insert(*su);
        break;
      case EdgeType::consumes:
        x.consumers[e.target].insert(*su);
        break;
      case EdgeType::exposes:
        x.exposed[*su].push_back(e.target);
        break;
      case EdgeType::imports:
      case EdgeType::deploys:
        break;
    }
  }

  // Then a node for every target that is both published and consumed, and for every shared
  // database: the consumers depend on the publishers, and the users of a database on each other.
  auto share = [&](const IdSet& depending, const IdSet& depended) {
    // The shared node's number is the place it takes when its list is pushed at the end, so
    // nothing else may be appended to `next` in between. Going through it, 100 publishers and 100
    // consumers need 200 links instead of 10,000.
    const auto hub = static_cast<uint32_t>(d.next.size());
    std::vector<uint32_t> onward;
    for (std::string_view u : depending) {
      if (auto n = node(u)) onward.push_back(*n);
    }
    for (std::string_view u : depended) {
      if (auto n = node(u)) d.next[*n].push_back(hub);
    }
    d.next.push_back(std::move(onward));
  };
  for (const auto& [target, consumers] : x.consumers) {
    if (auto published = x.publishers.find(target); published != x.publishers.end()) share(consumers, published->second);
  }
  for (const auto& [target, users] : x.users) {
    if (x.resource_kind(target) == "database") share(users, users);
  }
  // A unit is not its own dependent, and one that depends on it in several ways counts once.
  d.direct.assign(d.units, 0);
  // Holds, for each unit, the last u it was counted for, so no clearing is needed between rounds.
  std::vector<uint32_t> counted_for(d.units, UINT32_MAX);
  for (uint32_t u = 0; u < d.units; ++u) {
    counted_for[u] = u;
    for (uint32_t v : d.next[u]) {
      // A shared node is replaced by the units behind it, one level deep, which is enough because
      // its list holds units only. If A and B share a database and C calls A, A has two direct
      // dependents: C by its link and B through the shared node.
      for (uint32_t w : v < d.units ? std::span<const uint32_t>(&v, 1) : std::span<const uint32_t>(d.next[v])) {
        if (counted_for[w] != u) {
          counted_for[w] = u;
          ++d.direct[u];
        }
      }
    }
  }

  for (const auto& [target, units] : x.publishers) {
    for (std::string_view u : units) ++x.published[u];
  }
  for (const auto& [target, units] : x.consumers) {
    for (std::string_view u : units) ++x.consumed[u];
  }
  return x;
}

// Each precise call out of an entry unit opens one journey, which is then extended breadth first
// through the table of steps. The journeys are ranked by units crossed, then by steps, before
// repeats are dropped and the list is cut.
std::vector<Journey> journeys(const Graph& graph, const insight::Insights& insights, const Indices& x) {
  std::vector<const insight::Card*> entries;
  std::vector<std::string> starts;
  for (const insight::Card& card : insights.cards) {
    if (!is_entry(card.kind)) continue;
    entries.push_back(&card);
    starts.push_back(card.unit);
  }
  std::vector<Journey> found;
  explore::flow_next_each(graph.edges, x.ix, starts, [&](size_t at, const explore::Steps& table) {
    const insight::Card& card = *entries[at];
    auto first = table.find(card.unit + "|");
    if (first == table.end()) return;
    for (const auto& [k, h] : first->second) {
      if (!h.precise || h.kind != "calls") continue;
      Journey j;
      j.steps.push_back(h);
      std::set<std::string_view> seen{k};
      std::deque<std::string_view> queue{k};
      while (!queue.empty()) {
        const std::string_view s = queue.front();
        queue.pop_front();
        auto row = table.find(s);
        if (row == table.end()) continue;
        for (const auto& [k2, h2] : row->second) {
          // A key is marked as seen before it is followed, so cycles end. Once the journey is full
          // nothing more is queued and the loop just drains what is left.
          if (seen.insert(k2).second && j.steps.size() < MAX_STEPS) {
            j.steps.push_back(h2);
            queue.push_back(k2);
          }
        }
      }
      for (const explore::Hop& step : j.steps) {
        for (const std::string* id : {&step.from, &step.to}) {
          if (id->starts_with("unit:") && std::find(j.units.begin(), j.units.end(), *id) == j.units.end()) {
            j.units.push_back(*id);
          }
        }
      }
      j.start = card.unit;
      j.trigger = h.what;
      found.push_back(std::move(j));
    }
  });
  std::stable_sort(found.begin(), found.end(), [](const Journey& a, const Journey& b) {
    if (a.units.size() != b.units.size()) return a.units.size() > b.units.size();
    if (a.steps.size() != b.steps.size()) return a.steps.size() > b.steps.size();
    return a.trigger < b.trigger;
  });
  // A journey that repeats the start and trigger of the one sorted before it adds nothing.
  std::vector<bool> repeated(found.size(), false);
  // Repeats are settled in a pass of their own because the loop below moves journeys out of
  // `found`, after which their start and trigger could no longer be compared.
  for (size_t i = 1; i < found.size(); ++i) {
    repeated[i] = found[i].start == found[i - 1].start && found[i].trigger == found[i - 1].trigger;
  }
  std::vector<Journey> kept;
  for (size_t i = 0; i < found.size() && kept.size() < MAX_JOURNEYS; ++i) {
    if (repeated[i]) continue;
    kept.push_back(std::move(found[i]));
    // Numbered after repeats are dropped, so the ids run from 1 without gaps.
    kept.back().id = fmt::format("journey:{}", kept.size());
  }
  return kept;
}

std::vector<Vital> vital(const insight::Insights& insights, const Indices& x, std::span<const Journey> journeys) {
  auto evidence = [](const std::map<std::string_view, const Evidence*>& map, std::string_view id) {
    auto it = map.find(id);
    return it == map.end() ? std::nullopt : std::optional<Evidence>(*it->second);
  };
  auto count = [](const std::map<std::string_view, uint64_t>& map, std::string_view unit) {
    auto it = map.find(unit);
    return it == map.end() ? uint64_t{0} : it->second;
  };

  // The units that may be vital, then the resources that counted units share; what every one
  // of them reaches is counted in one pass over the links.
  std::vector<const insight::Card*> cards;
  // One list serves both kinds of entry: group i belongs to card i, and the groups of shared
  // resources follow from position `cards.size()`. The reading of `reached` below relies on that
  // layout.
  std::vector<std::vector<std::string_view>> groups;
  for (const insight::Card& card : insights.cards) {
    if (!x.counted(card.unit)) continue;
    if (card.kind == "infra" || card.kind == "library" || card.kind == "unknown" || card.kind == "aggregate") continue;
    cards.push_back(&card);
    groups.push_back({card.unit});
  }
  std::vector<std::string_view> shared;
  for (const auto& [r, all_users] : x.users) {
    std::vector<std::string_view> users;
    for (std::string_view u : all_users) {
      if (x.counted(u)) users.push_back(u);
    }
    if (users.size() < 2) continue;
    shared.push_back(r);
    groups.push_back(std::move(users));
  }
  const std::vector<uint64_t> reached = x.reached(groups);

  std::vector<Vital> out;
  for (size_t i = 0; i < cards.size(); ++i) {
    const insight::Card& card = *cards[i];
    const uint64_t direct = x.direct(card.unit);
    // The unit itself is no unit that depends on it.
    const uint64_t reach = reached[i] - 1;
    const uint64_t through = static_cast<uint64_t>(std::count_if(journeys.begin(), journeys.end(), [&](const Journey& j) {
      return std::find(j.units.begin(), j.units.end(), card.unit) != j.units.end();
    }));
    // A unit that nothing depends on stays only if a journey crosses it. Testing `reach` is
    // enough, since a direct dependent is also a reached one.
    if (reach == 0 && through == 0) continue;

    std::vector<std::string> parts;
    parts.push_back(fmt::format("{} {} directement, {} en comptant les dépendances indirectes", units_text(direct),
                                direct <= 1 ? "en dépend" : "en dépendent", reach));
    if (auto e = x.exposed.find(card.unit); e != x.exposed.end() && !e->second.empty()) {
      parts.push_back(labelled(e->second.size(), "interface exposée", "interfaces exposées"));
    }
    const uint64_t published = count(x.published, card.unit);
    const uint64_t consumed = count(x.consumed, card.unit);
    if (published + consumed > 0) {
      parts.push_back(fmt::format("publie {} message(s), en consomme {}", published, consumed));
    }
    if (through > 0) {
      parts.push_back(fmt::format("traversée par {} {}", through, plural_form(through, "parcours|parcours")));
    }
    out.push_back(Vital{card.unit, card.name, direct, reach, through, fmt::format("{}", fmt::join(parts, " ; ")),
                        evidence(x.source_evidence, card.unit)});
  }

  for (size_t i = 0; i < shared.size(); ++i) {
    const std::string_view r = shared[i];
    const std::vector<std::string_view>& users = groups[cards.size() + i];
    std::vector<std::string> names;
    for (std::string_view u : users) names.push_back(x.ix.name(u));
    const std::string name = x.ix.name(r);
    // Unlike for a unit, the reach of a resource includes its own users. A database used by A and
    // B, with C calling A, gets direct 2 and reach 3.
    out.push_back(Vital{std::string(r), name, users.size(), reached[cards.size() + i], 0,
                        fmt::format("{} ({}) utilisée par {} : {}", name, x.resource_kind(r), units_text(users.size()),
                                    fmt::join(names, ", ")),
                        evidence(x.target_evidence, r)});
  }

  // Direct dependents weigh most, then journeys, then reach; the name settles ties so that the
  // order does not hang on how the entries were gathered.
  std::stable_sort(out.begin(), out.end(), [](const Vital& a, const Vital& b) {
    if (a.direct != b.direct) return a.direct > b.direct;
    if (a.journeys != b.journeys) return a.journeys > b.journeys;
    if (a.reach != b.reach) return a.reach > b.reach;
    return a.name < b.name;
  });
  if (out.size() > MAX_VITAL) out.resize(MAX_VITAL);
  return out;
}

}  // namespace detail

Brief brief(const Graph& graph, const insight::Insights& insights) {
  const insight::Ix ix(graph.nodes);
  const detail::Indices x = detail::index(graph, insights, ix);
  Brief out;
  out.target = insights.target;
  out.repos = insights.repos;
  out.units = insights.units;
  out.journeys = detail::journeys(graph, insights, x);
  // The order of these calls matters: the vital entries count the journeys already in the pack,
  // and `complete` reads both lists to choose the facts and the files to read.
  out.vital = detail::vital(insights, x, out.journeys);
  detail::complete(out, graph, insights, x);
  return out;
}

}  // namespace tiravelon::brief
