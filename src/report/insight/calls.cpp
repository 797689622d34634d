#include <algorithm>

#include <fmt/format.h>

#include "report/insight/risks.hpp"
#include "core/i18n.hpp"

namespace tiravelon::insight {

namespace {

constexpr size_t MAX_CHAIN_UNITS = 8;
constexpr size_t MIN_CHAIN_UNITS = 3;
constexpr size_t MAX_CHAINS = 40;
constexpr size_t MAX_CHAIN_RISKS = 5;
// Units added to a walked path, over all roots. A map can be built whose chains are all short but
// countless (a wide layered cluster that loops back on its entry): the walk ends there with the
// best chains met so far, which in maps of real systems it never comes near.
constexpr size_t MAX_WALK_STEPS = size_t{1} << 22;

}  // namespace

bool TestUnits::operator()(std::string_view unit) const {
  if (rel_.tests.contains(unit)) return true;
  // Every unit node whose verdict is true is in `tests` already.
  if (const Node* n = ix_.node(unit); n != nullptr && n->type == NodeType::unit) return false;
  auto [it, fresh] = memo_.try_emplace(unit, false);
  if (fresh) it->second = ix_.is_test(unit);
  return it->second;
}

CallTables call_tables(const Graph& map, const Ix& ix, const TestUnits& tests) {
  CallTables t;
  for (const Edge& e : map.edges) {
    // A call made at start-up (configuration, service directory) is no wait on a request's path.
    if (e.type != EdgeType::calls || e.attrs.contains("phase")) continue;
    const auto caller = ix.unit_of(e.source);
    const auto called = ix.unit_of(e.target);
    if (!caller || !called || *caller == *called || tests(*caller)) continue;
    Ix::keep(t.calls[*caller], *called, &e);
    if (e.target.starts_with("endpoint:")) Ix::keep(t.endpoints[{*caller, *called}], std::string_view(e.target), &e);
  }
  return t;
}

void choke_points(const Ix& ix, const Prepared& rel, const architecture::NameOf& name, std::vector<Risk>& risks) {
  for (const auto& [unit, links] : rel.incoming) {
    std::map<std::string_view, const Edge*> callers;  // each caller with the link that stands for it
    for (const Edge* e : links) {
      if (auto caller = ix.unit_of(e->source)) Ix::keep(callers, *caller, e);
    }
    if (callers.size() < 3) continue;
    Risk r;
    r.kind = "point-de-passage";
    r.severity = "moyenne";
    r.title = trf("{} est appelée par {} unités", name(unit), callers.size());
    r.subjects.emplace_back(unit);
    for (const auto& [caller, e] : callers) r.facts.push_back(fact(trf("{} l'appelle", name(caller)), e->evidence));
    r.reading =
        tr("Point de passage : une panne ou un changement d'interface de cette unité se propage à tous ses appelants. "
           "Ses interfaces méritent des tests de contrat.");
    risks.push_back(std::move(r));
  }
}

void chatty_interfaces(const EndpointPairs& pairs, const Ix& ix, std::vector<Risk>& risks) {
  for (const auto& [pair, endpoints] : pairs) {
    if (endpoints.size() < 5) continue;
    const auto& [caller, called] = pair;
    const std::string caller_name = ix.name(caller);
    Risk r;
    r.kind = "interface-bavarde";
    r.severity = "moyenne";
    r.title = trf("{} appelle {} interfaces distinctes de {}", caller_name, endpoints.size(), ix.name(called));
    r.subjects = {std::string(caller), std::string(called)};
    r.reading = tr(
        "Interface bavarde : beaucoup d'appels fins entre deux unités, souvent plusieurs par écran ou par traitement. "
        "Sous charge, la latence réseau s'additionne. Pistes : regrouper les appels (API orientée cas d'usage, BFF), "
        "ou rapprocher les données de l'appelant.");
    for (const auto& [endpoint, e] : endpoints) {
      // The endpoint as the map names it: the reader searches the code for that text.
      const Node* n = ix.node(endpoint);
      r.facts.push_back(
          fact(fmt::format("{} → {}", caller_name, n ? std::string_view(n->name) : endpoint), e->evidence));
    }
    risks.push_back(std::move(r));
  }
}

namespace sync_chains {

std::vector<std::vector<std::string_view>> walk(const CallPairs& calls) {
  const architecture::Digraph g = architecture::digraph(calls);
  const size_t n = g.ids.size();

  // Longest simple path from each unit, bounded above: a path stays in a component until it
  // leaves it for good, so it holds at most the component's units and then those of the longest
  // road of components below. Components close after every component they reach.
  std::vector<uint32_t> component(n, 0), longest;
  for (const std::vector<uint32_t>& c : architecture::strong_components(g)) {
    const uint32_t id = static_cast<uint32_t>(longest.size());
    for (uint32_t v : c) component[v] = id;
    uint32_t below = 0;
    for (uint32_t v : c) {
      for (uint32_t w : g.succ[v]) {
        if (component[w] != id) below = std::max(below, longest[component[w]]);
      }
    }
    longest.push_back(static_cast<uint32_t>(std::min<size_t>(MAX_CHAIN_UNITS, c.size() + below)));
  }

  std::vector<bool> called(n, false);
  for (const auto& succ : g.succ) {
    for (uint32_t w : succ) called[w] = true;
  }

  // The best chains so far, in their final order. Chains are found in ascending order of their
  // ids, so a new chain only displaces held ones when it is longer: once the list is full of
  // chains of the greatest length nothing can change it, and a branch that cannot give a longer
  // chain than the shortest held one is not worth walking.
  std::vector<std::vector<uint32_t>> kept;
  auto full = [&] { return kept.size() == MAX_CHAINS; };
  auto keep = [&](const std::vector<uint32_t>& chain) {
    if (full() && chain.size() <= kept.back().size()) return;
    auto at = std::find_if(kept.begin(), kept.end(), [&](const auto& k) { return k.size() < chain.size(); });
    kept.insert(at, chain);
    if (kept.size() > MAX_CHAINS) kept.pop_back();
  };
  auto settled = [&] { return full() && kept.back().size() == MAX_CHAIN_UNITS; };

  struct Frame {
    uint32_t v;
    size_t next = 0;
    bool extended = false;
  };
  std::vector<uint32_t> path;
  std::vector<bool> on_path(n, false);
  std::vector<Frame> frames;
  size_t steps = 0;
  auto done = [&] { return settled() || steps >= MAX_WALK_STEPS; };
  for (uint32_t root : g.roots) {
    if (called[root]) continue;
    path = {root};
    on_path[root] = true;
    frames = {{root}};
    while (!frames.empty() && !done()) {
      Frame& f = frames.back();
      if (f.next < g.succ[f.v].size()) {
        const uint32_t c = g.succ[f.v][f.next++];
        if (on_path[c] || path.size() >= MAX_CHAIN_UNITS) continue;
        f.extended = true;
        if (full() && std::min<size_t>(MAX_CHAIN_UNITS, path.size() + longest[component[c]]) <= kept.back().size()) {
          continue;
        }
        path.push_back(c);
        on_path[c] = true;
        frames.push_back({c});
        ++steps;
        continue;
      }
      if (!f.extended && path.size() >= MIN_CHAIN_UNITS) keep(path);
      on_path[path.back()] = false;
      path.pop_back();
      frames.pop_back();
    }
    for (uint32_t v : path) on_path[v] = false;
    if (done()) break;
  }

  std::vector<std::vector<std::string_view>> out;
  for (const auto& chain : kept) {
    std::vector<std::string_view> ids;
    for (uint32_t v : chain) ids.push_back(g.ids[v]);
    out.push_back(std::move(ids));
  }
  return out;
}

}  // namespace sync_chains

void sync_chains_risks(const CallPairs& calls, const Ix& ix, std::vector<Risk>& risks) {
  // Chains that differ only in their last unit, in order of their first chain.
  std::vector<std::pair<std::vector<std::string_view>, std::vector<std::string_view>>> groups;
  for (std::vector<std::string_view>& chain : sync_chains::walk(calls)) {
    const std::string_view last = chain.back();
    chain.pop_back();
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == chain; });
    if (group == groups.end()) {
      groups.emplace_back(std::move(chain), std::vector<std::string_view>{last});
    } else {
      group->second.push_back(last);
    }
  }
  if (groups.size() > MAX_CHAIN_RISKS) groups.resize(MAX_CHAIN_RISKS);

  for (const auto& [prefix, ends] : groups) {
    std::string path, end;
    for (std::string_view u : prefix) path += (path.empty() ? "" : " → ") + ix.name(u);
    if (ends.size() == 1) {
      end = ix.name(ends.front());
    } else {
      for (std::string_view u : ends) end += (end.empty() ? "" : ", ") + ix.name(u);
      end = fmt::format("{{{}}}", end);
    }
    Risk r;
    r.kind = "chaine-synchrone";
    r.severity = "moyenne";
    r.title = trf("Chaîne d'appels synchrones sur {} niveaux : {} → {}", prefix.size() + 1, path, end);
    r.subjects.assign(prefix.begin(), prefix.end());
    r.subjects.insert(r.subjects.end(), ends.begin(), ends.end());
    auto call_fact = [&](std::string_view a, std::string_view b) {
      r.facts.push_back(
          fact(trf("{} appelle {} et attend sa réponse", ix.name(a), ix.name(b)), calls.at(a).at(b)->evidence));
    };
    for (size_t i = 0; i + 1 < prefix.size(); ++i) call_fact(prefix[i], prefix[i + 1]);
    for (std::string_view b : ends) call_fact(prefix.back(), b);
    r.reading = tr(
        "Goulet d'étranglement : chaque maillon ajoute sa latence, et la disponibilité de la chaîne est le produit de "
        "celles de ses maillons ; le plus lent fixe le débit de tous. Pistes : appel asynchrone (file de messages) "
        "pour ce qui n'attend pas de réponse, cache ou données répliquées pour ce qui est lu souvent, délai d'attente "
        "et coupe-circuit à chaque maillon.");
    risks.push_back(std::move(r));
  }
}

}  // namespace tiravelon::insight
